// Turns the bytes a terminal sends for key presses into PC key codes.
//
// The decoder is pure: bytes go in with the time they arrived, key codes come
// out. It understands the control sequences of xterm and its kin, tmux, GNU
// screen, rxvt and the Linux console all at once, whatever TERM says: every
// CSI (ESC [) and SS3 (ESC O) sequence is read to its final byte, so an
// unknown one is dropped whole instead of typing its tail. UTF-8 characters
// become the code page 437 byte whose glyph they are, marked as text, or are
// dropped. A terminal in an 8-bit locale sends its characters as single
// bytes 128 to 255 instead; with the table of its character set they are
// typed the same way.
//
// st, with its keypad in the normal (numeric) mode, sends the editing keys
// as the screen-editing sequences of the VT100 family: Ins ESC [ 4 h, Del
// ESC [ P, Ctrl-End ESC [ J and their kin; these are keys here, since no
// terminal sends them for anything else.
//
// The key strings of the terminal's own entry may be added on top: a
// complete sequence that the built-in reading would drop and that equals one
// of them is that key.
//
// Keys that have no PC counterpart: Shift with an arrow or an editing key is
// the plain key; Alt with punctuation that has no PC code, and the keypad's
// centre key, are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posix/terminal/charset.hpp"
#include "screen/platform.hpp"

namespace talmoren {

class KeyDecoder {
 public:
  // A lone Esc is the Esc key when nothing follows it within this time; an
  // incomplete sequence that long without a further byte is dropped.
  static constexpr int escape_timeout_ms = 50;

  void feed(std::uint8_t byte, std::int64_t now_ms);
  void feed(std::string_view bytes, std::int64_t now_ms);
  // Decides an incomplete sequence whose time is up.
  void tick(std::int64_t now_ms);
  // Milliseconds left before tick() decides the incomplete sequence (0 when
  // it is due now), or -1 when nothing is pending.
  int ms_until_decision(std::int64_t now_ms) const;

  bool has_key() const { return !keys_.empty(); }
  std::size_t queued() const { return keys_.size(); }
  // The oldest decoded key, removed. Only when has_key().
  KeyCode next_key();
  // Drops the decoded keys; a sequence still being read stays, so its tail is
  // never typed.
  void discard_keys() { keys_.clear(); }
  bool incomplete() const { return state_ != State::ground; }
  // Bytes 128..255 are characters of this 8-bit set, not UTF-8.
  void set_eight_bit(const EightBitTable& table) { eight_bit_ = table; }
  // A key string of the terminal's entry: the bytes, from the ESC on, that
  // stand for `key`. Only strings of the form ESC [ ..., ESC O ... or ESC
  // and one byte are taken (the forms a terminal's keys have), and only
  // when the built-in reading has no key for them; returns whether it was
  // taken.
  bool add_sequence(std::string_view bytes, KeyCode key);
  // The key strings of a terminal's entry, each taken as add_sequence takes
  // it, in their order, once a sequence first asks for them: a start that
  // decodes no key sequence never pays for checking them.
  void offer_sequences(std::vector<std::pair<std::string, KeyCode>> keys) {
    offered_ = std::move(keys);
  }

 private:
  enum class State { ground, escape, csi, csi_bracket, ss3, utf8 };

  void ground_byte(std::uint8_t b);
  void alt_byte(std::uint8_t b);
  void finish_csi(std::uint8_t final_byte);
  // st's editing keys in its numeric keypad mode; true when handled.
  bool finish_st_editing(std::uint8_t final_byte, const std::vector<int>& p);
  void finish_ss3(std::uint8_t final_byte);
  void finish_utf8();
  // The key of an added string equal to ESC, `introducer`, seq_ and
  // `final_byte`; emitted when there is one.
  bool added_key(char introducer, std::uint8_t final_byte);
  void emit(KeyCode key) { keys_.push_back(key); }
  void emit_char(std::uint8_t ch) { keys_.push_back(KeyCode{ch, 0}); }
  void emit_text(std::uint8_t ch) { keys_.push_back(KeyCode{ch, 0, true}); }
  void emit_ext(std::uint8_t scan) { keys_.push_back(KeyCode{0, scan}); }

  State state_ = State::ground;
  std::string seq_;  // parameter and intermediate bytes of a CSI or SS3
  bool seq_overflow_ = false;
  char32_t utf8_value_ = 0;
  int utf8_needed_ = 0;
  int utf8_length_ = 0;
  std::int64_t last_byte_ms_ = 0;
  std::deque<KeyCode> keys_;
  std::optional<EightBitTable> eight_bit_;
  struct Added {
    std::string bytes;
    KeyCode key;
  };
  std::vector<Added> added_;
  std::vector<std::pair<std::string, KeyCode>> offered_;
};

}  // namespace talmoren
