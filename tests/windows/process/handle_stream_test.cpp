// The standard streams as Windows handles, over anonymous pipes: every byte
// passes unchanged both ways (CR LF, a lone LF, Ctrl-Z, which text mode
// takes for an end, and the bytes above 127), the end of the input is an
// end, a reader that has gone is told apart from a failure, and the
// failures carry the Linux program's words.
#include "windows/process/handle_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmoren {
namespace {

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() { EXPECT_NE(::CreatePipe(&read, &write, nullptr, 1 << 16), 0); }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read != nullptr) ::CloseHandle(read);
    read = nullptr;
  }
  void close_write() {
    if (write != nullptr) ::CloseHandle(write);
    write = nullptr;
  }
};

const std::string every_kind = std::string("80\r\n4\nN\r") + '\x1a' + "\xff\x80" + '\0' + "x";

TEST(HandleStreams, BytesPassUnchangedBothWays) {
  Pipe in;
  Pipe out;
  DWORD written = 0;
  ASSERT_NE(::WriteFile(in.write, every_kind.data(), static_cast<DWORD>(every_kind.size()),
                        &written, nullptr),
            0);
  in.close_write();
  HandleStreams streams(in.read, out.write);
  std::string read;
  while (const auto b = streams.read_byte()) {
    read.push_back(static_cast<char>(*b));
    streams.write_byte(*b);
  }
  EXPECT_EQ(read, every_kind);
  streams.flush();
  EXPECT_EQ(streams.failure(), 0);
  EXPECT_FALSE(streams.reader_gone());
  out.close_write();
  std::vector<char> got(every_kind.size() + 16);
  DWORD n = 0;
  ASSERT_NE(::ReadFile(out.read, got.data(), static_cast<DWORD>(got.size()), &n, nullptr), 0);
  EXPECT_EQ(std::string(got.data(), n), every_kind);
}

TEST(HandleStreams, OutputWaitsForTheFlush) {
  Pipe out;
  HandleOutput output(out.write);
  output.put("question? ");
  EXPECT_FALSE(output.empty());
  DWORD available = 1;
  ASSERT_NE(::PeekNamedPipe(out.read, nullptr, 0, nullptr, &available, nullptr), 0);
  EXPECT_EQ(available, 0U);
  output.flush();
  EXPECT_TRUE(output.empty());
  EXPECT_EQ(output.writes(), 1U);
  ASSERT_NE(::PeekNamedPipe(out.read, nullptr, 0, nullptr, &available, nullptr), 0);
  EXPECT_EQ(available, 10U);
}

TEST(HandleStreams, AReaderThatHasGoneIsNoFailure) {
  Pipe out;
  out.close_read();
  HandleStreams streams(nullptr, out.write);
  streams.write_byte('A');
  streams.flush();
  EXPECT_TRUE(streams.reader_gone());
  EXPECT_EQ(streams.failure(), 0);
  // Every later byte is dropped without another write.
  streams.write_byte('B');
  streams.flush();
  EXPECT_TRUE(streams.reader_gone());
}

TEST(HandleStreams, TheEndOfInputIsAnEnd) {
  Pipe in;
  in.close_write();
  HandleStreams streams(in.read, nullptr);
  EXPECT_FALSE(streams.read_byte().has_value());
  EXPECT_FALSE(streams.read_byte().has_value());
}

TEST(HandleStreams, FailuresInTheLinuxProgramsWords) {
  struct Case {
    DWORD error;
    const char* line;
  };
  const Case cases[] = {
      {ERROR_DISK_FULL, "talmoren: standard output: No space left on device\n"},
      {ERROR_HANDLE_DISK_FULL, "talmoren: standard output: No space left on device\n"},
      {ERROR_FILE_TOO_LARGE, "talmoren: standard output: File too large\n"},
      {ERROR_ACCESS_DENIED, "talmoren: standard output: Input/output error\n"},
      {ERROR_INVALID_HANDLE, "talmoren: standard output: Input/output error\n"},
  };
  for (const Case& c : cases) {
    const OutputFailure failure = output_failure_of(c.error);
    EXPECT_EQ(output_failure_line(failure), c.line) << c.error;
    // The code that stands for the failure is a failure of the same kind.
    EXPECT_EQ(output_failure_of(error_code_of(failure)), failure) << c.error;
  }
  EXPECT_EQ(output_failure_of(0), OutputFailure::none);
  EXPECT_EQ(error_code_of(OutputFailure::none), 0U);
}

TEST(HandleStreams, AMissingStandardHandleIsTheNulDevice) {
  const HANDLE saved = ::GetStdHandle(STD_INPUT_HANDLE);
  ASSERT_NE(::SetStdHandle(STD_INPUT_HANDLE, nullptr), 0);
  const HANDLE nul = standard_handle(STD_INPUT_HANDLE);
  EXPECT_NE(nul, INVALID_HANDLE_VALUE);
  EXPECT_NE(nul, nullptr);
  EXPECT_FALSE(read_handle_byte(nul).has_value());
  ::SetStdHandle(STD_INPUT_HANDLE, saved);
  if (nul != saved) ::CloseHandle(nul);
}

}  // namespace
}  // namespace talmoren
