/*
 * Streams JSON straight to an output, with no tree in memory. Values pass through BeforeValue,
 * which places the comma, line break and indent that the innermost open level calls for. Callers
 * must close levels in the reverse of the order they opened them and give a key before each value
 * in an object, since nothing here checks it.
 */
#include "cli/JsonWriter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <ostream>

namespace vorlane::cli {
namespace {

// The view points into the caller's buffer and is good only while that lives.
template <typename T> std::string_view ToChars(std::array<char, 64>& buffer, T value) {
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

} // namespace

// A document cut short, with levels still open, gets no closing newline.
JsonWriter::~JsonWriter() {
    if (wroteSomething_ && levels_.empty()) {
        out_ << '\n';
    }
}

void JsonWriter::NewLine() {
    if (layout_ == Layout::OneLine) {
        return;
    }
    out_ << '\n';
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        out_ << "  ";
    }
}

void JsonWriter::BeforeValue() {
    wroteSomething_ = true;
    // The key has already placed the comma and the indent.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!levels_.empty()) {
        auto& level = levels_.back();
        if (!level.empty) {
            out_ << ',';
        }
        level.empty = false;
        NewLine();
    }
}

void JsonWriter::Raw(std::string_view text) {
    BeforeValue();
    out_ << text;
}

void JsonWriter::Open(char bracket, bool isObject) {
    BeforeValue();
    out_ << bracket;
    levels_.push_back({isObject});
}

void JsonWriter::Close(char bracket) {
    // Needs an open level. An empty one closes on the same line, as {} or [].
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) {
        NewLine();
    }
    out_ << bracket;
}

JsonWriter& JsonWriter::BeginObject() {
    Open('{', true);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    Close('}');
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    Open('[', false);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    Close(']');
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    String(key);
    out_ << ": ";
    // Set last, because String runs BeforeValue itself and would use the flag up.
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    BeforeValue();
    static constexpr std::string_view hex = "0123456789abcdef";
    out_ << '"';
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out_ << '\\' << c;
        } else if (byte < 0x20 || byte > 0x7E) {
            out_ << "\\u00" << hex[byte >> 4U] << hex[byte & 0xFU];
        } else {
            out_ << c;
        }
    }
    out_ << '"';
    return *this;
}

JsonWriter& JsonWriter::Number(double value) {
    // JSON has no infinity or NaN, so null stands in.
    if (!std::isfinite(value)) {
        return Null();
    }
    std::array<char, 64> buffer{};
    Raw(ToChars(buffer, value));
    return *this;
}

// Kept apart from double for the shortest digits: 0.1F prints as 0.1, but widened first it would
// print as 0.10000000149011612.
JsonWriter& JsonWriter::Number(float value) {
    if (!std::isfinite(value)) {
        return Null();
    }
    std::array<char, 64> buffer{};
    Raw(ToChars(buffer, value));
    return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t value) {
    std::array<char, 64> buffer{};
    Raw(ToChars(buffer, value));
    return *this;
}

JsonWriter& JsonWriter::Number(std::uint64_t value) {
    std::array<char, 64> buffer{};
    Raw(ToChars(buffer, value));
    return *this;
}

JsonWriter& JsonWriter::Null() {
    Raw("null");
    return *this;
}

} // namespace vorlane::cli
