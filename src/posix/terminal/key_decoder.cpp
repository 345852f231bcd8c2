#include "posix/terminal/key_decoder.hpp"

#include <array>
#include <optional>
#include <vector>

#include "screen/control_bytes.hpp"
#include "screen/cp437.hpp"
#include "screen/key_codes.hpp"

namespace talmoren {

namespace {

namespace sc = keys::scan;
using ctl::esc;
constexpr std::size_t max_sequence = 32;  // longer parameter strings are read and dropped

// Modifier bits as the terminals encode them: parameter value minus one.
constexpr int mod_shift = 1;
constexpr int mod_alt = 2;
constexpr int mod_ctrl = 4;
constexpr int mod_meta = 8;

enum class Move { up, down, left, right, home, end, page_up, page_down, insert, del };

struct MoveCodes {
  std::uint8_t plain, ctrl, alt;
};

// Scan codes of the cursor and editing keys, plain, with Ctrl and with Alt
// (the last two as an enhanced keyboard reports them).
MoveCodes move_codes(Move m) {
  switch (m) {
    case Move::up:
      return {sc::up, sc::ctrl_up, sc::alt_up};
    case Move::down:
      return {sc::down, sc::ctrl_down, sc::alt_down};
    case Move::left:
      return {sc::left, sc::ctrl_left, sc::alt_left};
    case Move::right:
      return {sc::right, sc::ctrl_right, sc::alt_right};
    case Move::home:
      return {sc::home, sc::ctrl_home, sc::alt_home};
    case Move::end:
      return {sc::end, sc::ctrl_end, sc::alt_end};
    case Move::page_up:
      return {sc::page_up, sc::ctrl_page_up, sc::alt_page_up};
    case Move::page_down:
      return {sc::page_down, sc::ctrl_page_down, sc::alt_page_down};
    case Move::insert:
      return {sc::insert, sc::ctrl_insert, sc::alt_insert};
    case Move::del:
      return {sc::del, sc::ctrl_del, sc::alt_del};
  }
  return {0, 0, 0};
}

// Alt takes precedence over Ctrl, and Ctrl over Shift, as on the PC.
KeyCode move_key(Move m, int mods) {
  const MoveCodes c = move_codes(m);
  if (mods & (mod_alt | mod_meta)) return {0, c.alt};
  if (mods & mod_ctrl) return {0, c.ctrl};
  return {0, c.plain};  // Shift with a cursor key is the plain key
}

// F1..F12 with their Shift, Ctrl and Alt forms.
KeyCode function_key(int n, int mods) {
  if (n <= 10) {
    const int base = (mods & (mod_alt | mod_meta)) ? sc::alt_f1
                     : (mods & mod_ctrl)           ? sc::ctrl_f1
                     : (mods & mod_shift)          ? sc::shift_f1
                                                   : sc::f1;
    return {0, static_cast<std::uint8_t>(base + n - 1)};
  }
  const int base = (mods & (mod_alt | mod_meta)) ? sc::alt_f11
                   : (mods & mod_ctrl)           ? sc::ctrl_f11
                   : (mods & mod_shift)          ? sc::shift_f11
                                                 : sc::f11;
  return {0, static_cast<std::uint8_t>(base + n - 11)};
}

// Alt with a letter: the scan code of the letter's key.
std::optional<std::uint8_t> alt_letter(std::uint8_t b) {
  static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::size_t first_scan[] = {sc::alt_q, sc::alt_a, sc::alt_z};
  const char lower = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  for (std::size_t r = 0; r < 3; ++r) {
    const auto pos = rows[r].find(lower);
    if (pos != std::string_view::npos) return static_cast<std::uint8_t>(first_scan[r] + pos);
  }
  return std::nullopt;
}

// Parameters of a sequence: decimal numbers separated by ';'. Empty when the
// string has anything else (private markers, sub-parameters, intermediates).
std::optional<std::vector<int>> parse_params(std::string_view s) {
  std::vector<int> params;
  if (s.empty()) return params;
  int value = 0;
  bool any = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      if (value < 10000) value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      params.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else {
      return std::nullopt;
    }
  }
  params.push_back(any ? value : 0);
  return params;
}

// The modifier bits of a parameter value (1 or absent means none).
int modifier_bits(int value) {
  return value >= 2 ? (value - 1) & 0x0F : 0;
}

// The key of ESC [ n ~ (and rxvt's $, ^ and @ forms with Shift, Ctrl or
// both): the numbered editing and function keys. Empty for a number that
// names no key.
std::optional<KeyCode> numbered_key(std::uint8_t final_byte, const std::vector<int>& p) {
  auto param = [&](std::size_t i) { return i < p.size() ? p[i] : 0; };
  if (p.empty() || p.size() > 2) return std::nullopt;
  int mods = modifier_bits(param(1));
  if (final_byte == '$') mods |= mod_shift;  // rxvt's shifted keys
  if (final_byte == '^') mods |= mod_ctrl;   // rxvt's control keys
  if (final_byte == '@') mods |= mod_ctrl | mod_shift;
  switch (p[0]) {
    case 1:
    case 7:
      return move_key(Move::home, mods);
    case 2:
      return move_key(Move::insert, mods);
    case 3:
      return move_key(Move::del, mods);
    case 4:
    case 8:
      return move_key(Move::end, mods);
    case 5:
      return move_key(Move::page_up, mods);
    case 6:
      return move_key(Move::page_down, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(p[0] - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(p[0] - 11, mods);
    case 23:
    case 24:
      return function_key(p[0] - 12, mods);
    default:
      break;
  }
  // F13..F20 of the Linux console and rxvt are their Shift-F3..Shift-F10.
  static constexpr std::array<int, 8> shifted = {25, 26, 28, 29, 31, 32, 33, 34};
  for (std::size_t i = 0; i < shifted.size(); ++i) {
    if (p[0] == shifted[i]) return function_key(static_cast<int>(i) + 3, mods | mod_shift);
  }
  return std::nullopt;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms) {
  for (char c : bytes) feed(static_cast<std::uint8_t>(c), now_ms);
}

void KeyDecoder::feed(std::uint8_t b, std::int64_t now_ms) {
  last_byte_ms_ = now_ms;
  switch (state_) {
    case State::ground:
      ground_byte(b);
      return;
    case State::escape:
      if (b == '[') {
        state_ = State::csi;
        seq_.clear();
        seq_overflow_ = false;
      } else if (b == 'O') {
        state_ = State::ss3;
        seq_.clear();
        seq_overflow_ = false;
      } else if (b == esc) {
        emit_char(esc);  // Esc, and a new sequence starts
      } else {
        state_ = State::ground;
        seq_.clear();
        if (!added_key(0, b)) alt_byte(b);
      }
      return;
    case State::csi_bracket:
      if (b >= 0x40 && b <= 0x7E) {
        // The Linux console's F1..F5: ESC [ [ A .. ESC [ [ E.
        state_ = State::ground;
        seq_ = "[";
        if (added_key('[', b)) return;
        if (b >= 'A' && b <= 'E') emit(function_key(b - 'A' + 1, 0));
        return;
      }
      state_ = State::csi;  // something else: read on and drop it at its end
      seq_.clear();
      seq_.push_back('[');
      [[fallthrough]];
    case State::csi:
    case State::ss3:
      if (state_ == State::csi && b == '[' && seq_.empty()) {
        state_ = State::csi_bracket;
      } else if (state_ == State::csi && b == '$' && !seq_overflow_ &&
                 seq_.find_first_not_of("0123456789;") == std::string::npos && !seq_.empty()) {
        // rxvt ends its shifted keys with '$', which is an intermediate byte
        // by the rules; after plain parameters it is taken as the final byte.
        state_ = State::ground;
        finish_csi(b);
      } else if (b >= 0x20 && b <= 0x3F) {
        if (seq_.size() < max_sequence) {
          seq_.push_back(static_cast<char>(b));
        } else {
          seq_overflow_ = true;
        }
      } else if (b >= 0x40 && b <= 0x7E) {
        const bool csi = state_ == State::csi;
        state_ = State::ground;
        if (!seq_overflow_ && !added_key(csi ? '[' : 'O', b)) csi ? finish_csi(b) : finish_ss3(b);
      } else if (b == esc) {
        state_ = State::escape;  // the broken sequence is dropped
      } else {
        state_ = State::ground;  // a control or non-ASCII byte breaks it off
        ground_byte(b);
      }
      return;
    case State::utf8:
      if ((b & 0xC0) == 0x80) {
        utf8_value_ = (utf8_value_ << 6) | (b & 0x3F);
        if (--utf8_needed_ == 0) {
          state_ = State::ground;
          finish_utf8();
        }
      } else {
        state_ = State::ground;  // a truncated character is dropped
        ground_byte(b);
      }
      return;
  }
}

void KeyDecoder::ground_byte(std::uint8_t b) {
  if (b == esc) {
    state_ = State::escape;
  } else if (b == 0) {
    emit_ext(sc::ctrl_2);  // Ctrl-Space / Ctrl-@ is the PC's Ctrl-2
  } else if (b == ctl::del || b == ctl::bs) {
    emit_char(ctl::bs);  // Backspace
  } else if (b < 0x80) {
    // Enter arrives as CR (13); Ctrl-J keeps its own code 10.
    emit_char(b);
  } else if (eight_bit_) {
    if (const std::uint8_t code = (*eight_bit_)[b - 0x80]; code != 0) emit_text(code);
  } else if (b >= 0xC2 && b <= 0xF4) {
    state_ = State::utf8;
    utf8_length_ = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    utf8_needed_ = utf8_length_ - 1;
    utf8_value_ = b & (0x7F >> utf8_length_);
  }
  // Other bytes (stray continuation bytes, invalid leads) are dropped.
}

bool KeyDecoder::add_sequence(std::string_view bytes, KeyCode key) {
  if (bytes.size() < 2 || bytes[0] != '\x1b') return false;
  const auto last = static_cast<std::uint8_t>(bytes.back());
  if (bytes.size() == 2) {
    // ESC and one byte: not '[' or 'O', which open longer sequences.
    if (bytes[1] == '[' || bytes[1] == 'O' || last == 0x1B) return false;
  } else {
    if (bytes[1] != '[' && bytes[1] != 'O') return false;
    if (last < 0x40 || last > 0x7E) return false;
    const std::string_view middle = bytes.substr(2, bytes.size() - 3);
    if (middle.size() > max_sequence) return false;
    for (std::size_t i = 0; i < middle.size(); ++i) {
      const auto c = static_cast<std::uint8_t>(middle[i]);
      // The Linux console's ESC [ [ x has '[' as its first byte.
      const bool bracket = bytes[1] == '[' && i == 0 && c == '[' && middle.size() == 1;
      if (!bracket && (c < 0x20 || c > 0x3F)) return false;
    }
  }
  // Only where the built-in reading has no key: an entry never changes a
  // key the built-in set knows (the VT100's keypad digits in application
  // mode stay digits, although its entry names them function keys).
  // One decoder of the built-in reading serves every call (an entry has a
  // few dozen strings, read at each start).
  static KeyDecoder built_in;
  built_in.feed(bytes, 0);
  built_in.tick(escape_timeout_ms);
  const bool known = built_in.has_key();
  built_in.discard_keys();
  if (known) return false;
  for (const Added& a : added_) {
    if (a.bytes == bytes) return false;
  }
  added_.push_back(Added{std::string(bytes), key});
  return true;
}

bool KeyDecoder::added_key(char introducer, std::uint8_t final_byte) {
  if (!offered_.empty()) {
    const std::vector<std::pair<std::string, KeyCode>> offered = std::move(offered_);
    offered_.clear();
    for (const auto& [bytes, key] : offered) add_sequence(bytes, key);
  }
  if (added_.empty()) return false;
  for (const Added& a : added_) {
    const std::string_view s = a.bytes;
    const std::size_t head = introducer == 0 ? 1 : 2;
    if (s.size() != head + seq_.size() + 1) continue;
    if (introducer != 0 && s[1] != introducer) continue;
    if (s.substr(head, seq_.size()) != seq_) continue;
    if (static_cast<std::uint8_t>(s.back()) != final_byte) continue;
    emit(a.key);
    return true;
  }
  return false;
}

void KeyDecoder::finish_utf8() {
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const char32_t cp = utf8_value_;
  if (cp < smallest[utf8_length_] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
  if (const auto byte = cp437_from_unicode(cp)) emit_text(*byte);
}

void KeyDecoder::alt_byte(std::uint8_t b) {
  if (const auto scan = alt_letter(b)) {
    emit_ext(*scan);
    return;
  }
  if (b >= '1' && b <= '9') {
    emit_ext(static_cast<std::uint8_t>(sc::alt_1 + (b - '1')));
    return;
  }
  // Alt with the other keys of the main block that have a PC code.
  switch (b) {
    case ' ':
      return emit_char(' ');  // the PC's Alt-Space is a plain blank
    case '0':
      return emit_ext(sc::alt_0);
    case '-':
      return emit_ext(sc::alt_minus);
    case '=':
      return emit_ext(sc::alt_equals);
    case ']':
      return emit_ext(sc::alt_right_bracket);
    case ';':
      return emit_ext(sc::alt_semicolon);
    case '\'':
      return emit_ext(sc::alt_quote);
    case '`':
      return emit_ext(sc::alt_backquote);
    case '\\':
      return emit_ext(sc::alt_backslash);
    case ',':
      return emit_ext(sc::alt_comma);
    case '.':
      return emit_ext(sc::alt_period);
    case '/':
      return emit_ext(sc::alt_slash);
    case ctl::del:
    case ctl::bs:
      return emit_ext(sc::alt_backspace);
    case ctl::cr:
    case ctl::lf:
      return emit_ext(sc::alt_enter);
    default:
      break;
  }
  if (b < 0x20 || b >= 0x80) {
    // Esc pressed just before another key: both keys.
    emit_char(esc);
    ground_byte(b);
  }
  // Alt with any other printable character has no PC code: dropped.
}

void KeyDecoder::finish_csi(std::uint8_t final_byte) {
  const auto parsed = parse_params(seq_);
  if (!parsed) return;  // private or unknown form
  const std::vector<int>& p = *parsed;
  auto param = [&](std::size_t i) { return i < p.size() ? p[i] : 0; };

  if (finish_st_editing(final_byte, p)) return;

  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F': {
      if (p.size() > 2) return;
      // ESC [ 1 ; 5 D, and the older single-parameter form ESC [ 5 D.
      const int mods = modifier_bits(p.size() == 2 ? p[1] : param(0));
      static constexpr Move moves[] = {Move::up, Move::down, Move::right, Move::left};
      const Move m = final_byte == 'H'   ? Move::home
                     : final_byte == 'F' ? Move::end
                                         : moves[final_byte - 'A'];
      return emit(move_key(m, mods));
    }
    case 'a':
    case 'b':
    case 'c':
    case 'd': {
      // Shift with an arrow (rxvt): the plain arrow.
      if (!p.empty()) return;
      static constexpr Move moves[] = {Move::up, Move::down, Move::right, Move::left};
      return emit(move_key(moves[final_byte - 'a'], 0));
    }
    case 'P':
    case 'Q':
    case 'R':
    case 'S': {
      if (p.size() > 2) return;
      return emit(function_key(final_byte - 'P' + 1, modifier_bits(p.size() == 2 ? p[1] : 1)));
    }
    case 'Z':
      if (p.size() > 2) return;
      return emit_ext(sc::shift_tab);
    case '~':
    case '$':
    case '^':
    case '@':
      if (const std::optional<KeyCode> key = numbered_key(final_byte, p)) emit(*key);
      return;
    default:
      return;  // an unknown sequence: dropped whole
  }
}

// st with its keypad in the numeric mode: the editing keys as the
// screen-editing sequences they are named after (insert mode, delete
// character, erase below), with Shift and Ctrl as their neighbours. True
// when the sequence was one of those (its key emitted, or dropped).
bool KeyDecoder::finish_st_editing(std::uint8_t final_byte, const std::vector<int>& p) {
  if (p.size() > 1) return false;
  const int n = p.empty() ? 0 : p[0];
  switch (final_byte) {
    case 'h':  // Ins: set insert mode
    case 'l':  // Shift-Ins: reset insert mode
      if (n == 4) emit(move_key(Move::insert, 0));
      return true;
    case 'P':  // Del: delete character; with a parameter it is F1
      if (!p.empty()) return false;
      emit(move_key(Move::del, 0));
      return true;
    case 'L':  // Ctrl-Ins: insert line
      if (p.empty()) emit(move_key(Move::insert, mod_ctrl));
      return true;
    case 'M':  // Ctrl-Del: delete line
      if (p.empty()) emit(move_key(Move::del, mod_ctrl));
      return true;
    case 'J':  // Ctrl-End: erase below; Shift-Home: erase all
      if (p.empty()) emit(move_key(Move::end, mod_ctrl));
      if (n == 2) emit(move_key(Move::home, mod_shift));
      return true;
    case 'K':  // Shift-End: erase to the end; Shift-Del: erase the line
      if (p.empty()) emit(move_key(Move::end, mod_shift));
      if (n == 2) emit(move_key(Move::del, mod_shift));
      return true;
    default:
      return false;
  }
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte) {
  const auto parsed = parse_params(seq_);
  if (!parsed || parsed->size() > 2) return;
  // ESC O 5 D, ESC O 1 ; 5 D: the modifier is the last parameter.
  const int mods = parsed->empty() ? 0 : modifier_bits(parsed->back());
  switch (final_byte) {
    case 'A':
      return emit(move_key(Move::up, mods));
    case 'B':
      return emit(move_key(Move::down, mods));
    case 'C':
      return emit(move_key(Move::right, mods));
    case 'D':
      return emit(move_key(Move::left, mods));
    case 'H':
      return emit(move_key(Move::home, mods));
    case 'F':
      return emit(move_key(Move::end, mods));
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return emit(function_key(final_byte - 'P' + 1, mods));
    case 'a':  // rxvt: Ctrl with an arrow
      return emit(move_key(Move::up, mod_ctrl));
    case 'b':
      return emit(move_key(Move::down, mod_ctrl));
    case 'c':
      return emit(move_key(Move::right, mod_ctrl));
    case 'd':
      return emit(move_key(Move::left, mod_ctrl));
    case 'M':
      return emit_char(ctl::cr);  // keypad Enter in application mode
    case 'X':
      return emit_char('=');
    default:
      break;
  }
  // The keypad in application mode: * + , - . / 0..9.
  if (final_byte >= 'j' && final_byte <= 'y') {
    static constexpr std::string_view keypad = "*+,-./0123456789";
    emit_char(static_cast<std::uint8_t>(keypad[final_byte - 'j']));
  }
}

void KeyDecoder::tick(std::int64_t now_ms) {
  if (state_ == State::ground || now_ms - last_byte_ms_ < escape_timeout_ms) return;
  const State was = state_;
  state_ = State::ground;
  if (was == State::escape) {
    emit_char(esc);  // a lone Esc
  } else if (was == State::ss3 && seq_.empty()) {
    emit_ext(sc::alt_o);  // ESC O with nothing after it was Alt-O
  }
  // Any other incomplete sequence is dropped.
}

int KeyDecoder::ms_until_decision(std::int64_t now_ms) const {
  if (state_ == State::ground) return -1;
  const std::int64_t left = last_byte_ms_ + escape_timeout_ms - now_ms;
  return left <= 0 ? 0 : static_cast<int>(left);
}

KeyCode KeyDecoder::next_key() {
  const KeyCode k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace talmoren
