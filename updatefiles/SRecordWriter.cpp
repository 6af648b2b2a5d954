// SPDX-License-Identifier: GPL-2.0-or-later
#include "updatefiles/SRecordWriter.h"

#include <algorithm>

#include "updatefiles/SRecord.h"

namespace updatefiles {

namespace {

void appendHex(std::string& out, uint8_t byte) {
    static const char digits[] = "0123456789ABCDEF";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

}  // namespace

std::string SRecordWriter::record(char type, uint32_t address, const uint8_t* data, size_t count) {
    // An unknown type still gets a 2-byte address, so the record has a readable form.
    const size_t addressLength = SRecord::addressBytes(type) ? SRecord::addressBytes(type) : 2;
    std::vector<uint8_t> bytes;
    // The count covers address, data and checksum: 4 + 16 + 1 = 0x15 for a full S3 record.
    bytes.push_back(static_cast<uint8_t>(addressLength + count + 1));
    // Big-endian, highest byte first; address bits above the type's width are dropped.
    for (size_t i = addressLength; i-- > 0;) bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data, data + count);
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    // The ones' complement of the low byte of the sum of count, address and data.
    bytes.push_back(static_cast<uint8_t>(~sum & 0xFFu));
    std::string line = "S";
    line.push_back(type);
    for (uint8_t b : bytes) appendHex(line, b);
    line += "\r\n";
    return line;
}

std::vector<std::string> SRecordWriter::records(const std::vector<uint8_t>& image, uint32_t baseAddress,
                                                uint32_t startAddress) {
    std::vector<std::string> lines;
    static const uint8_t header[] = {'H', 'D', 'R'};
    lines.push_back(record('0', 0, header, sizeof header));
    for (size_t offset = 0; offset < image.size(); offset += DataBytesPerRecord) {
        // The last record holds the rest: a 20-byte image gives records of 16 and 4 bytes.
        const size_t count = std::min(DataBytesPerRecord, image.size() - offset);
        lines.push_back(record('3', baseAddress + static_cast<uint32_t>(offset), image.data() + offset, count));
    }
    // The S7 carries no data, so its count is 5 (four address bytes and the checksum).
    lines.push_back(record('7', startAddress, nullptr, 0));
    return lines;
}

std::string SRecordWriter::file(const std::vector<uint8_t>& image, uint32_t baseAddress, uint32_t startAddress) {
    std::string text;
    for (const std::string& line : records(image, baseAddress, startAddress)) text += line;
    return text;
}

}  // namespace updatefiles
