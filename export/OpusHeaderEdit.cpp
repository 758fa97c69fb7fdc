/*
 * Changes the headers of an Ogg Opus stream in place, without moving a byte that follows them. One
 * entry point edits the first page in memory while a file is being written; the other reopens a
 * finished file, reads the identification page and the pages of the comment header, and writes
 * them back at their old offsets and sizes. New comments take the place of zero padding, so the
 * room is fixed when the file is made. Parsing and checks come before the first write, and a
 * refusal leaves the file unchanged.
 */
#include "export/OpusHeaderEdit.h"

#include "export/AudioFileWriter.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {
namespace {

constexpr std::size_t kPageHeaderSize = 27;
constexpr std::size_t kRateOffset = 12; // in the identification header
// Follows the rate's four bytes: a signed 16-bit number, low byte first, in 1/256 dB.
constexpr std::size_t kGainOffset = 16;
constexpr std::string_view kHeadMagic = "OpusHead";
constexpr std::string_view kTagsMagic = "OpusTags";

// One Ogg page as it lies in the file.
struct Page {
    std::streamoff offset = 0;
    std::vector<unsigned char> header; // with its segment table
    std::vector<unsigned char> body;
    bool endsPacket = false;
};

// Reads pages one after another from the start. The stream has a single position for reading and
// writing, so reading is finished before the first Write moves it.
class OpusFile {
public:
    explicit OpusFile(const std::string& path)
        : path_(path), file_(path, std::ios::in | std::ios::out | std::ios::binary) {
        if (!file_) {
            Fail("cannot open");
        }
    }

    Page Read() {
        Page page;
        page.offset = file_.tellg();
        page.header.resize(kPageHeaderSize);
        Get(page.header);
        if (std::memcmp(page.header.data(), "OggS", 4) != 0) {
            Fail("no Ogg page where one belongs in");
        }
        // The last fixed byte counts the segments, and the table after it gives their sizes. Sizes
        // of 255, 255 and 40 make a body of 550 bytes and end a packet; a last 255 means that the
        // packet goes on in the next page.
        const std::size_t segments = page.header.back();
        page.header.resize(kPageHeaderSize + segments);
        Get(std::span(page.header).subspan(kPageHeaderSize));
        std::size_t size = 0;
        for (std::size_t i = kPageHeaderSize; i < page.header.size(); ++i) {
            size += page.header[i];
        }
        page.endsPacket = segments > 0 && page.header.back() < 255;
        page.body.resize(size);
        Get(page.body);
        return page;
    }

    void Write(Page& page) {
        ogg_page view{page.header.data(), static_cast<long>(page.header.size()), page.body.data(),
                      static_cast<long>(page.body.size())};
        // The view points into page, so the new checksum lands in page.header and must be set
        // before the header is written.
        ogg_page_checksum_set(&view);
        file_.seekp(page.offset);
        file_.write(reinterpret_cast<const char*>(page.header.data()),
                    static_cast<std::streamsize>(page.header.size()));
        file_.write(reinterpret_cast<const char*>(page.body.data()),
                    static_cast<std::streamsize>(page.body.size()));
        if (!file_) {
            Fail("cannot write the header of");
        }
    }

    void Close() {
        file_.close();
        if (file_.fail()) {
            Fail("cannot write the header of");
        }
    }

    [[noreturn]] void Fail(const char* what) const {
        throw std::runtime_error(std::string(what) + " " + path_);
    }

private:
    void Get(std::span<unsigned char> bytes) {
        file_.read(reinterpret_cast<char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file_) {
            Fail("the header is cut short in");
        }
    }

    std::string path_;
    std::fstream file_;
};

// Low byte first, whatever the machine's order; the caller makes sure that four bytes are there.
std::uint32_t ReadU32(std::span<const unsigned char> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// 44100, or 0xAC44, becomes the bytes 44 AC 00 00.
void PutU32(std::span<unsigned char> bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Where the comment list of an OpusTags packet ends, and the offset of its count.
struct CommentList {
    std::size_t countAt = 0;
    std::size_t end = 0;
};

CommentList ListOf(std::span<const unsigned char> packet, const OpusFile& file) {
    // Needs at <= packet.size(), or the subtraction would wrap. Testing in this form keeps a huge
    // length from overflowing a sum.
    const auto fits = [&](std::size_t at, std::size_t size) { return size <= packet.size() - at; };
    if (!fits(0, kTagsMagic.size() + 4) ||
        std::memcmp(packet.data(), kTagsMagic.data(), kTagsMagic.size()) != 0) {
        file.Fail("no Opus comment header in");
    }
    std::size_t at = kTagsMagic.size();
    const auto skip = [&] {
        if (!fits(at, 4) || !fits(at + 4, ReadU32(packet, at))) {
            file.Fail("a damaged Opus comment header in");
        }
        at += 4 + ReadU32(packet, at);
    };
    skip(); // the vendor string
    if (!fits(at, 4)) {
        file.Fail("a damaged Opus comment header in");
    }
    const auto countAt = at;
    const auto count = ReadU32(packet, at);
    at += 4;
    // A count that is too large ends in Fail: each round moves at by four bytes or more, until the
    // packet runs out.
    for (std::uint32_t i = 0; i < count; ++i) {
        skip();
    }
    return {.countAt = countAt, .end = at};
}

} // namespace

bool SetOpusInputRate(std::span<unsigned char> page, std::uint32_t rate) {
    if (page.size() < kPageHeaderSize || std::memcmp(page.data(), "OggS", 4) != 0) {
        return false;
    }
    const std::size_t headerSize = kPageHeaderSize + page[kPageHeaderSize - 1];
    if (page.size() < headerSize) {
        return false;
    }
    const auto body = page.subspan(headerSize);
    const auto segments = page.subspan(kPageHeaderSize, headerSize - kPageHeaderSize);
    // The segment sizes must add up to exactly the bytes after the table: the checksum covers one
    // whole page.
    if (std::accumulate(segments.begin(), segments.end(), std::size_t{0}) != body.size() ||
        body.size() < kGainOffset ||
        std::memcmp(body.data(), kHeadMagic.data(), kHeadMagic.size()) != 0) {
        return false;
    }
    PutU32(body, kRateOffset, rate);
    ogg_page view{page.data(), static_cast<long>(headerSize), body.data(),
                  static_cast<long>(body.size())};
    ogg_page_checksum_set(&view);
    return true;
}

void AddOpusGains(const std::string& path, std::int16_t outputGain, const AudioTags& tags) {
    OpusFile file(path);
    auto head = file.Read();
    if (head.body.size() < kGainOffset + 2 || !head.endsPacket ||
        std::memcmp(head.body.data(), kHeadMagic.data(), kHeadMagic.size()) != 0) {
        file.Fail("no Opus identification header in");
    }
    // Two's complement, low byte first: -256 is stored as 00 FF.
    const auto gain = static_cast<std::uint16_t>(outputGain);
    head.body[kGainOffset] = static_cast<unsigned char>(gain & 0xFF);
    head.body[kGainOffset + 1] = static_cast<unsigned char>(gain >> 8);

    // The comment header fills its pages to their end, with the writer's padding last.
    std::vector<Page> pages;
    std::vector<unsigned char> packet;
    do {
        pages.push_back(file.Read());
        packet.insert(packet.end(), pages.back().body.begin(), pages.back().body.end());
    } while (!pages.back().endsPacket);
    const auto list = ListOf(packet, file);
    std::vector<unsigned char> added;
    for (const auto& [field, value] : tags) {
        // Each entry is a 32-bit length and then FIELD=value: R128_TRACK_GAIN=-512 is 20
        // characters, so 24 bytes.
        auto comment = field;
        comment.append("=").append(value);
        const auto at = added.size();
        added.resize(at + 4 + comment.size());
        PutU32(added, at, static_cast<std::uint32_t>(comment.size()));
        std::ranges::copy(comment, added.begin() + static_cast<std::ptrdiff_t>(at + 4));
    }
    // A view into packet, so the copy below edits the packet itself. Nonzero bytes here would be
    // data of some other kind, which must not be overwritten.
    const auto padding = std::span(packet).subspan(list.end);
    if (padding.size() < added.size() ||
        std::ranges::any_of(padding, [](unsigned char byte) { return byte != 0; })) {
        file.Fail("no room for the loudness tags in");
    }
    PutU32(packet, list.countAt,
           ReadU32(packet, list.countAt) + static_cast<std::uint32_t>(tags.size()));
    std::ranges::copy(added, padding.begin());

    file.Write(head);
    std::size_t at = 0;
    for (auto& page : pages) {
        // Deals the packet out again by the old body sizes, so the segment tables stay right.
        std::copy_n(packet.begin() + static_cast<std::ptrdiff_t>(at), page.body.size(),
                    page.body.begin());
        at += page.body.size();
        file.Write(page);
    }
    file.Close();
}

} // namespace vorlane
