#include "posix/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input/editor_fixture.hpp"
#include "posix/terminal/charset_helpers.hpp"

namespace talmoren {
namespace {

KeyCode ch(int c) {
  return KeyCode{static_cast<std::uint8_t>(c), 0};
}
// A character that arrived as text.
KeyCode text(int c) {
  return KeyCode{static_cast<std::uint8_t>(c), 0, true};
}
KeyCode ext(int scan) {
  return KeyCode{0, static_cast<std::uint8_t>(scan)};
}

std::string show(const std::vector<KeyCode>& keys) {
  std::string s;
  for (const auto& k : keys) {
    s += "{" + std::to_string(k.ch) + "," + std::to_string(k.scan) + (k.text ? ",text}" : "}");
  }
  return s;
}

std::vector<KeyCode> drain(KeyDecoder& d) {
  std::vector<KeyCode> keys;
  while (d.has_key()) keys.push_back(d.next_key());
  return keys;
}

// All bytes arrive at once, then the time runs out for anything left open.
std::vector<KeyCode> decode(const std::string& bytes) {
  KeyDecoder d;
  d.feed(bytes, 0);
  d.tick(1000);
  return drain(d);
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::vector<KeyCode> keys;
};

// The byte sequences that xterm, tmux, GNU screen, rxvt and the Linux console
// send for the keys, in normal and application cursor mode.
const std::vector<DecodeCase>& decode_cases() {
  static const std::vector<DecodeCase> cases = {
      // Cursor keys: CSI form, SS3 form (application mode, tmux, screen).
      {"up", "\x1b[A", {ext(72)}},
      {"up ss3", "\x1bOA", {ext(72)}},
      {"down", "\x1b[B", {ext(80)}},
      {"down ss3", "\x1bOB", {ext(80)}},
      {"right", "\x1b[C", {ext(77)}},
      {"left", "\x1b[D", {ext(75)}},
      {"left ss3", "\x1bOD", {ext(75)}},
      // Home and End in every form.
      {"home xterm", "\x1b[H", {ext(71)}},
      {"home xterm ss3", "\x1bOH", {ext(71)}},
      {"home linux/screen/tmux", "\x1b[1~", {ext(71)}},
      {"home rxvt", "\x1b[7~", {ext(71)}},
      {"end xterm", "\x1b[F", {ext(79)}},
      {"end xterm ss3", "\x1bOF", {ext(79)}},
      {"end linux/screen/tmux", "\x1b[4~", {ext(79)}},
      {"end rxvt", "\x1b[8~", {ext(79)}},
      {"ins", "\x1b[2~", {ext(82)}},
      {"del", "\x1b[3~", {ext(83)}},
      {"pgup", "\x1b[5~", {ext(73)}},
      {"pgdn", "\x1b[6~", {ext(81)}},
      // Function keys.
      {"f1 ss3", "\x1bOP", {ext(59)}},
      {"f2 ss3", "\x1bOQ", {ext(60)}},
      {"f3 ss3", "\x1bOR", {ext(61)}},
      {"f4 ss3", "\x1bOS", {ext(62)}},
      {"f1 linux", "\x1b[[A", {ext(59)}},
      {"f3 linux", "\x1b[[C", {ext(61)}},
      {"f5 linux", "\x1b[[E", {ext(63)}},
      {"f1 rxvt", "\x1b[11~", {ext(59)}},
      {"f4 rxvt", "\x1b[14~", {ext(62)}},
      {"f5", "\x1b[15~", {ext(63)}},
      {"f6", "\x1b[17~", {ext(64)}},
      {"f8", "\x1b[19~", {ext(66)}},
      {"f10", "\x1b[21~", {ext(68)}},
      {"f11", "\x1b[23~", {ext(133)}},
      {"f12", "\x1b[24~", {ext(134)}},
      // Modified function keys, xterm style.
      {"shift-f1", "\x1b[1;2P", {ext(84)}},
      {"shift-f1 old xterm", "\x1bO2P", {ext(84)}},
      {"alt-f1", "\x1b[1;3P", {ext(104)}},
      {"ctrl-f1", "\x1b[1;5P", {ext(94)}},
      {"ctrl-f1 old xterm", "\x1bO5P", {ext(94)}},
      {"ctrl-f4", "\x1b[1;5S", {ext(97)}},
      {"shift-f5", "\x1b[15;2~", {ext(88)}},
      {"alt-f6", "\x1b[17;3~", {ext(109)}},
      {"ctrl-f10", "\x1b[21;5~", {ext(103)}},
      {"alt-f10", "\x1b[21;3~", {ext(113)}},
      {"shift-f11", "\x1b[23;2~", {ext(135)}},
      {"shift-f12", "\x1b[24;2~", {ext(136)}},
      {"ctrl-f11", "\x1b[23;5~", {ext(137)}},
      {"ctrl-f12", "\x1b[24;5~", {ext(138)}},
      {"alt-f11", "\x1b[23;3~", {ext(139)}},
      {"alt-f12", "\x1b[24;3~", {ext(140)}},
      {"ctrl-alt-f1 is alt-f1", "\x1b[1;7P", {ext(104)}},
      // Linux console and rxvt shifted function keys (F13..F20).
      {"shift-f3 linux", "\x1b[25~", {ext(86)}},
      {"shift-f10 linux", "\x1b[34~", {ext(93)}},
      {"ctrl-f1 rxvt", "\x1b[11^", {ext(94)}},
      {"shift-f11 rxvt", "\x1b[23$", {ext(135)}},
      // Ctrl with the cursor keys.
      {"ctrl-left", "\x1b[1;5D", {ext(115)}},
      {"ctrl-right", "\x1b[1;5C", {ext(116)}},
      {"ctrl-end", "\x1b[1;5F", {ext(117)}},
      {"ctrl-home", "\x1b[1;5H", {ext(119)}},
      {"ctrl-end tilde", "\x1b[4;5~", {ext(117)}},
      {"ctrl-home tilde", "\x1b[1;5~", {ext(119)}},
      {"ctrl-pgup", "\x1b[5;5~", {ext(132)}},
      {"ctrl-pgdn", "\x1b[6;5~", {ext(118)}},
      {"ctrl-left old form", "\x1b[5D", {ext(115)}},
      {"ctrl-left ss3 modifier", "\x1bO5D", {ext(115)}},
      {"ctrl-left rxvt", "\x1bOd", {ext(115)}},
      {"ctrl-right rxvt", "\x1bOc", {ext(116)}},
      {"ctrl-home rxvt", "\x1b[7^", {ext(119)}},
      {"ctrl-pgdn rxvt", "\x1b[6^", {ext(118)}},
      {"ctrl-up", "\x1b[1;5A", {ext(141)}},
      {"alt-left", "\x1b[1;3D", {ext(155)}},
      // Shift with a cursor key is the plain key.
      {"shift-up", "\x1b[1;2A", {ext(72)}},
      {"shift-right rxvt", "\x1b[c", {ext(77)}},
      {"shift-del", "\x1b[3;2~", {ext(83)}},
      {"shift-tab", "\x1b[Z", {ext(15)}},
      // Alt with letters and digits.
      {"alt-q", "\x1bq", {ext(16)}},
      {"alt-p", "\x1bp", {ext(25)}},
      {"alt-a",
       "\x1b"
       "a",
       {ext(30)}},
      {"alt-l", "\x1bl", {ext(38)}},
      {"alt-z", "\x1bz", {ext(44)}},
      {"alt-m", "\x1bm", {ext(50)}},
      {"alt-shift-x", "\x1bX", {ext(45)}},
      {"alt-1",
       "\x1b"
       "1",
       {ext(120)}},
      {"alt-9",
       "\x1b"
       "9",
       {ext(128)}},
      {"alt-0",
       "\x1b"
       "0",
       {ext(129)}},
      {"alt-minus", "\x1b-", {ext(130)}},
      {"alt-equals", "\x1b=", {ext(131)}},
      {"alt-backspace", "\x1b\x7f", {ext(14)}},
      {"alt-exclamation has no code", "\x1b!", {}},
      {"alt-space types a blank", "\x1b ", {ch(' ')}},
      // Control characters. DEL is Backspace; Ctrl-J stays 10 (a key that
      // does nothing in the line editor), only CR is Enter.
      {"letter", "a", {ch('a')}},
      {"capital", "Z", {ch('Z')}},
      {"blank and tilde", " ~", {ch(' '), ch('~')}},
      {"del is backspace", "\x7f", {ch(8)}},
      {"ctrl-h is backspace", "\x08", {ch(8)}},
      {"enter", "\r", {ch(13)}},
      {"ctrl-j is its own code", "\n", {ch(10)}},
      {"enter then ctrl-j", "\r\n", {ch(13), ch(10)}},
      {"tab", "\t", {ch(9)}},
      {"ctrl-c", "\x03", {ch(3)}},
      {"ctrl-z", "\x1a", {ch(26)}},
      {"ctrl-backslash", "\x1c", {ch(28)}},
      {"ctrl-s ctrl-q", "\x13\x11", {ch(19), ch(17)}},
      {"ctrl-space is ctrl-2", std::string(1, '\0'), {ext(3)}},
      // UTF-8 input.
      {"e acute", "\xc3\xa9", {text(130)}},
      {"sharp s", "\xc3\x9f", {text(225)}},
      {"box corner", "\xe2\x95\x94", {text(201)}},
      {"smiley", "\xe2\x98\xba", {text(1)}},
      // Glyphs whose codes are control codes arrive as text; the control
      // bytes of the same codes do not.
      {"section sign", "\xc2\xa7", {text(21)}},
      {"ctrl-u", "\x15", {ch(21)}},
      {"eighth note", "\xe2\x99\xaa", {text(13)}},
      {"left arrow glyph", "\xe2\x86\x90", {text(27)}},
      {"inverse bullet", "\xe2\x97\x98", {text(8)}},
      {"heart", "\xe2\x99\xa5", {text(3)}},
      {"house", "\xe2\x8c\x82", {text(127)}},
      {"euro dropped",
       "a\xe2\x82\xac"
       "b",
       {ch('a'), ch('b')}},
      {"emoji dropped", "\xf0\x9f\x98\x80", {}},
      {"overlong dropped", "\xc0\xaf\xe0\x80\xaf", {}},
      {"truncated character dropped", "\xc3z", {ch('z')}},
      {"stray continuation dropped", "\x80x", {ch('x')}},
      // Unknown or broken sequences are dropped whole.
      {"unknown csi",
       "\x1b[1;2;3X"
       "a",
       {ch('a')}},
      {"unknown tilde code", "\x1b[99~b", {ch('b')}},
      {"device attributes reply", "\x1b[?1;2c", {}},
      {"bracketed paste marks", "\x1b[200~hi\x1b[201~", {ch('h'), ch('i')}},
      {"mouse report", "\x1b[<0;10;20M", {}},
      {"focus in", "\x1b[I", {}},
      {"unknown ss3", "\x1bOz", {}},
      {"unknown linux bracket",
       "\x1b[[Z"
       "c",
       {ch('c')}},
      {"overlong parameters",
       "\x1b[" + std::string(40, '1') +
           "A"
           "d",
       {ch('d')}},
      {"sequence broken by esc", "\x1b[1;\x1b[A", {ext(72)}},
      {"sequence broken by control", "\x1b[1\r", {ch(13)}},
      // Several keys in one read.
      {"two arrows", "\x1b[A\x1b[B", {ext(72), ext(80)}},
      {"esc esc then up", "\x1b\x1b[A", {ch(27), ext(72)}},
      {"text and keys",
       "1\x1b[D"
       "2",
       {ch('1'), ext(75), ch('2')}},
      // Keypad in application mode.
      {"keypad enter", "\x1bOM", {ch(13)}},
      {"keypad 0 and minus", "\x1bOp\x1bOm", {ch('0'), ch('-')}},
  };
  return cases;
}

// The editing keys as each terminal sends them, in the mode it is in: the
// normal mode (cursor keys normal, keypad numeric) and the application mode
// that the keypad transmit string of its entry switches on. An empty string
// is a key the terminal does not send (the Linux console and Emacs term have
// no Ctrl with the cursor keys; their users have Ctrl-E and Ctrl-B).
struct TerminalKeys {
  const char* terminal;
  std::string home, end, left, right, up, ins, del, ctrl_end, ctrl_left, ctrl_right, backspace,
      keypad_enter, f1;
};

const std::vector<TerminalKeys>& terminal_keys() {
  static const std::vector<TerminalKeys> terminals = {
      {"xterm normal", "\x1b[H", "\x1b[F", "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[2~", "\x1b[3~",
       "\x1b[1;5F", "\x1b[1;5D", "\x1b[1;5C", "\x7f", "\r", "\x1bOP"},
      {"xterm application", "\x1bOH", "\x1bOF", "\x1bOD", "\x1bOC", "\x1bOA", "\x1b[2~", "\x1b[3~",
       "\x1b[1;5F", "\x1b[1;5D", "\x1b[1;5C", "\x7f", "\x1bOM", "\x1bOP"},
      {"st normal", "\x1b[H", "\x1b[4~", "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[4h", "\x1b[P",
       "\x1b[J", "\x1b[1;5D", "\x1b[1;5C", "\x7f", "\r", "\x1bOP"},
      {"st application", "\x1b[1~", "\x1b[4~", "\x1bOD", "\x1bOC", "\x1bOA", "\x1b[2~", "\x1b[3~",
       "\x1b[1;5F", "\x1b[1;5D", "\x1b[1;5C", "\x7f", "\x1bOM", "\x1bOP"},
      {"urxvt normal", "\x1b[7~", "\x1b[8~", "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[2~", "\x1b[3~",
       "\x1b[8^", "\x1bOd", "\x1bOc", "\x7f", "\r", "\x1b[11~"},
      {"urxvt keypad transmit", "\x1b[7~", "\x1b[8~", "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[2~",
       "\x1b[3~", "\x1b[8^", "\x1bOd", "\x1bOc", "\x7f", "\x1bOM", "\x1b[11~"},
      {"tmux keypad transmit", "\x1b[1~", "\x1b[4~", "\x1bOD", "\x1bOC", "\x1bOA", "\x1b[2~",
       "\x1b[3~", "\x1b[1;5F", "\x1b[1;5D", "\x1b[1;5C", "\x7f", "\x1bOM", "\x1bOP"},
      {"GNU screen keypad transmit", "\x1b[1~", "\x1b[4~", "\x1bOD", "\x1bOC", "\x1bOA", "\x1b[2~",
       "\x1b[3~", "\x1b[1;5F", "\x1b[1;5D", "\x1b[1;5C", "\x7f", "\x1bOM", "\x1bOP"},
      {"Linux console", "\x1b[1~", "\x1b[4~", "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[2~", "\x1b[3~",
       "\x05", "\x02", "\x06", "\x7f", "\r", "\x1b[[A"},
      {"Emacs term", "\x1b[1~", "\x1b[4~", "\x1bOD", "\x1bOC", "\x1bOA", "\x1b[2~", "\x1b[3~",
       "\x05", "\x02", "\x06", "\x7f", "\r", ""},
  };
  return terminals;
}

TEST(KeyDecoder, EachTerminalsEditingKeysGiveTheirPcKeys) {
  for (const TerminalKeys& t : terminal_keys()) {
    SCOPED_TRACE(t.terminal);
    const struct {
      const char* key;
      const std::string& bytes;
      KeyCode code;
    } keys[] = {
        {"home", t.home, ext(71)},
        {"end", t.end, ext(79)},
        {"left", t.left, ext(75)},
        {"right", t.right, ext(77)},
        {"up", t.up, ext(72)},
        {"ins", t.ins, ext(82)},
        {"del", t.del, ext(83)},
        {"ctrl-end", t.ctrl_end, t.ctrl_end.size() == 1 ? ch(5) : ext(117)},
        {"ctrl-left", t.ctrl_left, t.ctrl_left.size() == 1 ? ch(2) : ext(115)},
        {"ctrl-right", t.ctrl_right, t.ctrl_right.size() == 1 ? ch(6) : ext(116)},
        {"backspace", t.backspace, ch(8)},
        {"keypad enter", t.keypad_enter, ch(13)},
        {"f1", t.f1, ext(59)},
    };
    for (const auto& k : keys) {
      if (k.bytes.empty()) continue;
      SCOPED_TRACE(k.key);
      EXPECT_EQ(show(decode(k.bytes)), show({k.code}));
    }
  }
}

// What the line editor makes of typed bytes once they are decoded.
Text edited(const std::string& bytes) {
  MemoryConsole console;
  testing::FakeEnds ends;
  ByteInput input{console};
  Screen screen(console);
  KeyDecoder d;
  d.feed(bytes, 0);
  d.tick(1000);
  while (d.has_key()) console.push_key(d.next_key());
  LineEditor editor(console, screen, ends, input);
  return editor.read();
}

TEST(KeyDecoder, EachTerminalsEditingKeysActInTheLineEditor) {
  for (const TerminalKeys& t : terminal_keys()) {
    SCOPED_TRACE(t.terminal);
    const std::string enter = "\r";
    const struct {
      const char* what;
      std::string bytes;
      const char* answer;
    } cases[] = {
        {"home ins types before the text", "ABC" + t.home + t.ins + "X" + enter, "XABC"},
        {"home types over the first character", "ABC" + t.home + "X" + enter, "XBC"},
        {"home del deletes the first character", "ABC" + t.home + t.del + enter, "BC"},
        {"ctrl-end erases to the end", "ABC" + t.left + t.left + t.ctrl_end + enter, "A"},
        {"left twice", "ABC" + t.left + t.left + "X" + enter, "AXC"},
        {"right from the start", "ABC" + t.home + t.right + "X" + enter, "AXC"},
        {"end after home", "AB" + t.home + t.end + "X" + enter, "ABX"},
        {"ctrl-left to the word's start", "AB CD" + t.ctrl_left + "X" + enter, "AB XD"},
        {"ctrl-right to the next word", "AB CD" + t.home + t.ctrl_right + "X" + enter, "AB XD"},
        {"backspace deletes left", "ABC" + t.backspace + enter, "AB"},
        {"up does nothing to the text", "AB" + t.up + "C" + enter, "ABC"},
        {"f1 does nothing", t.f1.empty() ? "12" + enter : "1" + t.f1 + "2" + enter, "12"},
        {"keypad enter ends the answer", "12" + t.keypad_enter, "12"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(edited(c.bytes), c.answer);
    }
  }
}

// tmux (and GNU screen) send the keypad's Enter as a line feed unless the
// keypad transmit mode is on: a line feed is Ctrl-J, which does nothing, so
// the program switches that mode on where the entry has it.
TEST(KeyDecoder, KeypadEnterOutsideKeypadTransmitIsCtrlJ) {
  EXPECT_EQ(show(decode("\n")), show({ch(10)}));
  EXPECT_EQ(edited("12\n3\r"), "123");
  EXPECT_EQ(edited("12\x1bOM"), "12");
}

// The screen-editing sequences st sends for its editing keys with Shift and
// Ctrl, and their parameter forms that stand for nothing.
TEST(KeyDecoder, StScreenEditingSequencesAreKeys) {
  const DecodeCase cases[] = {
      {"shift-ins", "\x1b[4l", {ext(82)}},
      {"ctrl-ins", "\x1b[L", {ext(146)}},
      {"ctrl-del", "\x1b[M", {ext(147)}},
      {"shift-del", "\x1b[2K", {ext(83)}},
      {"shift-home", "\x1b[2J", {ext(71)}},
      {"shift-end", "\x1b[K", {ext(79)}},
      {"another mode set is dropped", "\x1b[20h", {}},
      {"erase above is dropped", "\x1b[1J", {}},
      {"f1 with a modifier stays f1", "\x1b[1;2P", {ext(84)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(decode(c.bytes)), show(c.keys));
  }
}

// The key strings of a terminal's entry fill the gaps of the built-in
// reading; a string it already reads keeps its built-in key.
TEST(KeyDecoder, AddedKeyStringsFillTheGaps) {
  KeyDecoder d;
  EXPECT_TRUE(d.add_sequence("\x1b[[Z", ext(83)));
  EXPECT_TRUE(d.add_sequence("\x1bOz", ch(13)));
  EXPECT_TRUE(d.add_sequence("\x1b@", ext(82)));
  EXPECT_TRUE(d.add_sequence("\x1b[99~", ext(71)));
  EXPECT_FALSE(d.add_sequence("\x1b[99~", ext(79))) << "the first string stays";
  EXPECT_FALSE(d.add_sequence("\x1b[11~", ext(60))) << "F1 of the built-in set";
  EXPECT_FALSE(d.add_sequence("\x1bOt", ext(63))) << "the VT100's keypad 4 is no F5";
  EXPECT_FALSE(d.add_sequence("\x1b[", ext(82)));
  EXPECT_FALSE(d.add_sequence("A", ext(82)));
  EXPECT_FALSE(d.add_sequence("\x1b[1\x01~", ext(82)));
  EXPECT_FALSE(d.add_sequence("\x1bx y", ext(82)));
  d.feed("\x1b[[Z\x1bOz\x1b@\x1b[99~\x1b[11~\x1bOt\x1b[[A", 0);
  d.tick(1000);
  EXPECT_EQ(show(drain(d)), show({ext(83), ch(13), ext(82), ext(71), ext(59), ch('4'), ext(59)}));
}

// The entry's strings offered at the start are taken as added ones, in
// their order, before the first sequence is read.
TEST(KeyDecoder, OfferedKeyStringsDecodeAsAddedOnes) {
  KeyDecoder d;
  d.offer_sequences({{"\x1b[[Z", ext(83)},
                     {"\x1bOz", ch(13)},
                     {"\x1b@", ext(82)},
                     {"\x1b[99~", ext(71)},
                     {"\x1b[99~", ext(79)},
                     {"\x1b[11~", ext(60)},
                     {"\x1bOt", ext(63)},
                     {"\x1b[", ext(82)}});
  d.feed("ab\x1b[[Z\x1bOz\x1b@\x1b[99~\x1b[11~\x1bOt\x1b[[A", 0);
  d.tick(1000);
  EXPECT_EQ(show(drain(d)),
            show({ch('a'), ch('b'), ext(83), ch(13), ext(82), ext(71), ext(59), ch('4'), ext(59)}));
  EXPECT_FALSE(d.add_sequence("\x1b[99~", ext(79))) << "taken once, before this one";
}

TEST(KeyDecoder, TerminalSequencesGivePcKeyCodes) {
  for (const auto& c : decode_cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(decode(c.bytes)), show(c.keys));
  }
}

TEST(KeyDecoder, BytesSplitAcrossReadsDecodeTheSame) {
  // A terminal may deliver a sequence in pieces; within the timeout the
  // pieces join up.
  for (const auto& c : decode_cases()) {
    SCOPED_TRACE(c.what);
    KeyDecoder d;
    std::int64_t t = 0;
    for (char b : c.bytes) d.feed(static_cast<std::uint8_t>(b), t += 10);
    d.tick(t + 1000);
    EXPECT_EQ(show(drain(d)), show(c.keys));
  }
}

TEST(KeyDecoder, LoneEscIsDecidedAfterTheTimeout) {
  KeyDecoder d;
  EXPECT_EQ(d.ms_until_decision(0), -1);
  d.feed(0x1B, 1000);
  EXPECT_FALSE(d.has_key());
  EXPECT_TRUE(d.incomplete());
  EXPECT_EQ(d.ms_until_decision(1000), KeyDecoder::escape_timeout_ms);
  EXPECT_EQ(d.ms_until_decision(1030), 20);
  d.tick(1049);
  EXPECT_FALSE(d.has_key());
  EXPECT_EQ(d.ms_until_decision(1049), 1);
  d.tick(1050);
  EXPECT_EQ(show(drain(d)), show({ch(27)}));
  EXPECT_FALSE(d.incomplete());
  EXPECT_EQ(d.ms_until_decision(1050), -1);
}

TEST(KeyDecoder, EscFollowedQuicklyIsASequenceAndSlowlyIsTwoKeys) {
  {
    KeyDecoder d;
    d.feed(0x1B, 0);
    d.tick(20);
    d.feed("[A", 30);
    d.tick(200);
    EXPECT_EQ(show(drain(d)), show({ext(72)}));
  }
  {
    KeyDecoder d;
    d.feed(0x1B, 0);
    d.feed('a', 40);
    EXPECT_EQ(show(drain(d)), show({ext(30)}));  // Alt-A
  }
  {
    KeyDecoder d;
    d.feed(0x1B, 0);
    d.tick(60);  // the Esc is decided before the next byte arrives
    d.feed('a', 70);
    EXPECT_EQ(show(drain(d)), show({ch(27), ch('a')}));
  }
}

TEST(KeyDecoder, IncompleteSequencesAfterTheTimeout) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<KeyCode> keys;
  } cases[] = {
      {"esc O alone is alt-o", "\x1bO", {ext(24)}},
      {"csi without final byte is dropped", "\x1b[1;5", {}},
      {"esc [ alone is dropped", "\x1b[", {}},
      {"truncated utf-8 is dropped", "\xe2\x98", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder d;
    d.feed(c.bytes, 0);
    d.tick(KeyDecoder::escape_timeout_ms - 1);
    EXPECT_FALSE(d.has_key());
    EXPECT_TRUE(d.incomplete());
    d.tick(KeyDecoder::escape_timeout_ms);
    EXPECT_FALSE(d.incomplete());
    EXPECT_EQ(show(drain(d)), show(c.keys));
  }
}

TEST(KeyDecoder, TimeoutCountsFromTheLastByte) {
  KeyDecoder d;
  d.feed("\x1b[1", 0);
  d.feed(';', 40);
  d.tick(60);  // 20 ms after the last byte: still open
  EXPECT_TRUE(d.incomplete());
  d.feed("5D", 80);
  EXPECT_EQ(show(drain(d)), show({ext(115)}));
}

TEST(KeyDecoder, DiscardingKeysKeepsASequenceBeingRead) {
  KeyDecoder d;
  d.feed("ab\x1b[1;", 0);
  EXPECT_EQ(d.queued(), 2u);
  d.discard_keys();
  EXPECT_FALSE(d.has_key());
  d.feed("5D", 10);
  EXPECT_EQ(show(drain(d)), show({ext(115)}));
}

// A terminal in an 8-bit locale: each byte 128..255 is one character of its
// set, typed as the code page 437 character with that glyph; control bytes
// and sequences are read as always.
TEST(KeyDecoder, EightBitCharactersAreTypedAsText) {
  const std::optional<EightBitTable> latin1 = table_of_set("ISO-8859-1");
  ASSERT_TRUE(latin1.has_value());
  struct EightBitCase {
    const char* name;
    std::string bytes;
    std::vector<KeyCode> keys;
  };
  const EightBitCase cases[] = {
      {"section sign is text 21", "\xa7", {text(21)}},
      {"pilcrow is text 20", "\xb6", {text(20)}},
      {"e acute", "\xe9", {text(130)}},
      {"no-break space", "\xa0", {text(255)}},
      {"ctrl-u stays a control key", "\x15", {ch(21)}},
      {"a C1 control byte is dropped", "\x85x", {ch('x')}},
      {"a character without a glyph is dropped", "\xa4y", {ch('y')}},
      {"a sequence after a character", "\xa7\x1b[D", {text(21), ext(75)}},
      {"two bytes that would be UTF-8 are two characters", "\xc4\xb1", {text(142), text(241)}},
  };
  for (const EightBitCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder d;
    d.set_eight_bit(*latin1);
    d.feed(c.bytes, 0);
    d.tick(1000);
    EXPECT_EQ(show(drain(d)), show(c.keys));
  }
}

}  // namespace
}  // namespace talmoren
