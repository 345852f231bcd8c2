// The standard streams that are not the terminal: output gathered until a
// flush, streams handed over non-blocking, writes that fail, a reader that
// has gone, and descriptors closed at start.
#include "posix/process/standard_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace talmoren {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  // Bytes that can be read now, without waiting.
  std::string available() const {
    std::string got;
    char buffer[8192];
    for (;;) {
      pollfd p{read_end, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return got;
      const ssize_t n = ::read(read_end, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }
};

void set_non_blocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A pattern that shows lost, doubled or reordered bytes.
std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
  return s;
}

TEST(StandardOutput, GathersUntilFlushWithOneWrite) {
  Pipe pipe;
  StandardOutput out(pipe.write_end);
  out.put("HELLO\r\n");
  out.put(static_cast<std::uint8_t>('!'));
  EXPECT_EQ(pipe.available(), "");
  EXPECT_FALSE(out.empty());
  out.flush();
  EXPECT_EQ(pipe.available(), "HELLO\r\n!");
  EXPECT_EQ(out.writes(), 1U);
  EXPECT_TRUE(out.empty());
  out.flush();  // nothing gathered: no write at all
  EXPECT_EQ(out.writes(), 1U);
  EXPECT_EQ(out.failure(), 0);
}

TEST(StandardOutput, AFullBufferIsSentBeforeTheNextByte) {
  Pipe pipe;
  StandardOutput out(pipe.write_end);
  const std::string bytes = pattern(StandardOutput::capacity + 10);
  out.put(bytes);
  EXPECT_EQ(out.writes(), 1U);
  EXPECT_EQ(pipe.available(), bytes.substr(0, StandardOutput::capacity));
  out.flush();
  EXPECT_EQ(pipe.available(), bytes.substr(StandardOutput::capacity));
}

// A non-blocking pipe whose reader is slower than the writer: every byte
// arrives, in order, and no write counts as failed.
TEST(StandardOutput, NonBlockingPipeWithASlowReaderLosesNothing) {
  Pipe pipe;
  set_non_blocking(pipe.write_end);
  const std::string bytes = pattern(300 * 1000);
  std::string got;
  std::thread reader([&] {
    char buffer[1000];
    for (;;) {
      const ssize_t n = ::read(pipe.read_end, buffer, sizeof buffer);
      if (n <= 0) return;
      got.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow reader
    }
  });
  StandardOutput out(pipe.write_end);
  for (std::size_t at = 0; at < bytes.size(); at += 700) out.put(bytes.substr(at, 700));
  out.flush();
  pipe.close_write();
  reader.join();
  EXPECT_EQ(out.failure(), 0);
  EXPECT_FALSE(out.reader_gone());
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

TEST(StandardOutput, FailedWritesAreRememberedAndTheOutputGoesOn) {
  struct FailureCase {
    const char* name;
    int expected_error;
    bool reader_gone;
  };
  const FailureCase cases[] = {
      {"a full disk", ENOSPC, false},
      {"a reader that has gone", EPIPE, true},
  };
  struct sigaction ignore {};
  struct sigaction old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &old);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    int fd = -1;
    if (c.expected_error == ENOSPC) {
      fd = ::open("/dev/full", O_WRONLY);
      ASSERT_GE(fd, 0);
    } else {
      pipe.close_read();
      fd = pipe.write_end;
    }
    StandardOutput out(fd);
    out.put("first");
    out.flush();
    EXPECT_EQ(out.failure(), c.expected_error);
    EXPECT_EQ(out.reader_gone(), c.reader_gone);
    EXPECT_TRUE(out.empty());  // the bytes that failed are dropped
    const std::uint64_t writes = out.writes();
    out.put("second");
    out.flush();
    // A full disk is tried again; a gone reader is not.
    EXPECT_EQ(out.writes(), writes + (c.reader_gone ? 0U : 1U));
    EXPECT_EQ(out.failure(), c.expected_error);  // the first failure stays
    if (fd != pipe.write_end) ::close(fd);
  }
  ::sigaction(SIGPIPE, &old, nullptr);
}

// Output past the file-size limit, in a child: with the write signals
// ignored as at the start, the write fails with EFBIG, remembered as any
// failed write is, instead of the process ending by SIGXFSZ.
TEST(StandardOutput, AWritePastTheFileSizeLimitFails) {
  std::string folder = (std::filesystem::temp_directory_path() / "talmoren-limit.XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  const std::string path = folder + "/out";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ignore_write_signals();
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    StandardOutput out(fd);
    out.put(std::string(300, 'x'));
    out.flush();
    ::_exit(out.failure() == EFBIG ? 0 : 10);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  struct stat written {};
  ::stat(path.c_str(), &written);
  ::unlink(path.c_str());
  ::rmdir(folder.c_str());
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure is not EFBIG";
  EXPECT_EQ(written.st_size, 100) << "the bytes within the limit are written";
  EXPECT_EQ(output_failure_line(EFBIG), "talmoren: standard output: File too large\n");
}

TEST(StandardOutput, FailureLineNamesTheReason) {
  EXPECT_EQ(output_failure_line(ENOSPC), "talmoren: standard output: No space left on device\n");
  EXPECT_EQ(output_failure_line(EIO), "talmoren: standard output: Input/output error\n");
}

// A non-blocking input whose writer sends a byte now and then: each byte is
// waited for, and the end comes only when the writer closes.
TEST(StandardInput, NonBlockingPipeWithASlowWriterIsWaitedFor) {
  Pipe pipe;
  set_non_blocking(pipe.read_end);
  std::thread writer([&] {
    for (char c : std::string("8\r\n")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a slow writer
      [[maybe_unused]] const ssize_t n = ::write(pipe.write_end, &c, 1);
    }
    pipe.close_write();
  });
  std::string got;
  std::optional<std::uint8_t> b;
  while ((b = read_stream_byte(pipe.read_end))) got.push_back(static_cast<char>(*b));
  writer.join();
  EXPECT_EQ(got, "8\r\n");
}

TEST(StandardInput, ReadsOneByteAtATime) {
  Pipe pipe;
  ASSERT_EQ(::write(pipe.write_end, "ab", 2), 2);
  EXPECT_EQ(read_stream_byte(pipe.read_end), std::optional<std::uint8_t>('a'));
  EXPECT_EQ(pipe.available(), "b");  // nothing was read ahead
}

// In a child: the named descriptors are closed, the streams are opened, and
// then a file is opened. The child's status tells what it saw.
int closed_streams_child(const std::vector<int>& closed) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd : closed) ::close(fd);
    open_closed_standard_streams();
    const int file = ::open("/dev/zero", O_RDONLY);
    if (file <= 2) ::_exit(10 + file);  // a standard stream's place was taken
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat st {};
      struct stat null_st {};
      if (::fstat(fd, &st) != 0) ::_exit(20 + fd);
      ::stat("/dev/null", &null_st);
      const bool is_null = S_ISCHR(st.st_mode) && st.st_rdev == null_st.st_rdev;
      bool was_closed = false;
      for (int c : closed) was_closed = was_closed || c == fd;
      if (was_closed && !is_null) ::_exit(30 + fd);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreams, ClosedDescriptorsAreOpenedOnDevNull) {
  struct ClosedCase {
    const char* name;
    std::vector<int> closed;
  };
  const ClosedCase cases[] = {
      {"standard input", {0}},      {"standard output", {1}}, {"standard error", {2}},
      {"output and error", {1, 2}}, {"all three", {0, 1, 2}},
  };
  for (const ClosedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(closed_streams_child(c.closed), 0);
  }
}

}  // namespace
}  // namespace talmoren
