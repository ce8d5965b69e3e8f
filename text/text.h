// Texts and the field rules: what a field of a file, or the answer to the
// question, is made of, and the value of a text item cut from its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexa {

// A text is a byte string of 0 to 32,767 bytes.
using Text = std::string;
constexpr size_t kMaxTextLength = 32767;

// Which bytes divide a channel's data into fields. Where commas separate
// (the batch file, the console's answer), a comma ends a field and a quote
// at its start makes it run to the next quote; otherwise (a drawing) a field
// is the whole line, and both are bytes like any other. Where an LF alone
// ends a line (files with LF line ends), an LF outside quotes ends the field
// as a CR does, and CR LF and LF CR are each one line end; otherwise an LF
// never ends a field. The bytes dropped and 1Ah are the same under every
// rule.
struct FieldRule {
  bool commas_separate = true;
  bool lone_lf_ends_line = false;
};
constexpr FieldRule kCommaFields{true, false};
constexpr FieldRule kWholeLines{false, false};

// A rule with the choice of LF made.
constexpr FieldRule with_lone_lf(FieldRule rule, bool lone_lf_ends_line) {
  rule.lone_lf_ends_line = lone_lf_ends_line;
  return rule;
}

// The value of a text item from raw bytes; returns the offset where it ended.
// Blanks at its start and spaces at its end are not part of it; where commas
// separate, it ends at a comma, and a quote at its start makes it the bytes
// up to the next quote.
size_t extract_text(const uint8_t* bytes, size_t size, Text& value, FieldRule rule = kCommaFields);

}  // namespace vexa
