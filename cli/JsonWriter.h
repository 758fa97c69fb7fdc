#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <vector>

namespace vorlane::cli {

// Writes indented JSON to a stream; commas and nesting are handled here.
// Strings are bytes: control characters, quotes, backslashes and every byte
// above 0x7F are escaped (the latter as \u0080-\u00FF), so the output is always
// valid JSON. Numbers that are not finite are written as null.
class JsonWriter {
public:
    // OneLine writes the whole value on one line (JSON lines).
    enum class Layout { Indented, OneLine };

    explicit JsonWriter(std::ostream& out, Layout layout = Layout::Indented)
        : out_(out), layout_(layout) {}
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    // Ends the last line once the outermost value is complete.
    ~JsonWriter();

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The key of the next value inside an object.
    JsonWriter& Key(std::string_view key);

    JsonWriter& String(std::string_view value);
    JsonWriter& Number(double value);
    JsonWriter& Number(float value); // shortest text that reads back as the same float
    JsonWriter& Number(std::int64_t value);
    JsonWriter& Number(std::uint64_t value);
    JsonWriter& Number(std::int32_t value) { return Number(static_cast<std::int64_t>(value)); }
    JsonWriter& Number(std::uint32_t value) { return Number(static_cast<std::uint64_t>(value)); }
    JsonWriter& Number(std::uint16_t value) { return Number(static_cast<std::uint64_t>(value)); }
    JsonWriter& Number(std::uint8_t value) { return Number(static_cast<std::uint64_t>(value)); }
    JsonWriter& Null();

private:
    struct Level {
        bool isObject;
        bool empty = true;
    };
    void BeforeValue();
    void Open(char bracket, bool isObject);
    void Close(char bracket);
    void NewLine();
    void Raw(std::string_view text);

    std::ostream& out_;
    Layout layout_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    bool wroteSomething_ = false;
};

} // namespace vorlane::cli
