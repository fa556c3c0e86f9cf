/*
 * Assembles ZIP archives in memory and reads their central records back, touching no files. build
 * writes each entry's local header and data while it collects the matching central record on the
 * side, then appends that directory and an end record that tells where it starts. records goes the
 * other way: it finds the end record, jumps to the directory and walks it. An Entry carries
 * optional overrides, so a single field can contradict the rest of an otherwise regular archive.
 */
#pragma once

// ZIP archives built byte by byte, so that tests can make every malformed shape a reader meets.

#include <QByteArray>
#include <optional>
#include <vector>
#include <zlib.h>

namespace ZipFixture {

struct Entry {
    QByteArray name;
    QByteArray content;              // the bytes the entry stands for
    quint16 method = 0;              // 8 deflates `content`; any other method stores it as is
    // The upper half is a Unix mode: 0100000 marks a regular file and 0644 its permissions. folder
    // and link put their own type bits there.
    quint32 attributes = 0100644u << 16;
    std::optional<quint32> crc;      // overrides the CRC-32 of `content` in the central record
    std::optional<quint32> size;     // overrides the uncompressed size in the central record
    std::optional<QByteArray> data;  // overrides the bytes stored after the local header

    static Entry file(QByteArray name, QByteArray content, quint16 method = 0)
    {
        Entry e;
        e.name = std::move(name);
        e.content = std::move(content);
        e.method = method;
        return e;
    }
    static Entry folder(QByteArray name)
    {
        Entry e;
        e.name = std::move(name);
        e.attributes = 040755u << 16;
        return e;
    }
    static Entry link(QByteArray name, QByteArray target)
    {
        Entry e = file(std::move(name), std::move(target));
        e.attributes = 0120777u << 16;
        return e;
    }
};

inline QByteArray rawDeflate(const QByteArray& bytes, int level = 6)
{
    z_stream s {};
    // Negative window bits give a bare deflate stream; ZIP data has no zlib header or checksum
    // around it.
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // With a buffer of this bound, one call with Z_FINISH takes the whole input, so no output loop
    // is needed.
    QByteArray out(qsizetype(deflateBound(&s, uLong(bytes.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    s.avail_in = uInt(bytes.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

inline quint32 crcOf(const QByteArray& bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// Low byte first, as ZIP wants: 0x0800 becomes 00 08. Higher bits of v are dropped.
inline void put16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

inline void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An end record alone: 22 bytes, with the given entry count and directory offset.
inline QByteArray endRecord(quint32 entries, quint32 directorySize, quint32 directoryOffset,
                            const QByteArray& comment = {})
{
    QByteArray out;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, entries);
    put16(out, entries);
    put32(out, directorySize);
    put32(out, directoryOffset);
    put16(out, quint32(comment.size()));
    return out + comment;
}

inline QByteArray build(const std::vector<Entry>& entries, const QByteArray& comment = {})
{
    QByteArray out;
    QByteArray directory;
    for (const Entry& e : entries) {
        const QByteArray data = e.data ? *e.data : (e.method == 8 ? rawDeflate(e.content) : e.content);
        // Both values go into the local header as well as the central record, so the two agree
        // even when overridden. The compressed size follows the stored bytes: 5 bytes of content
        // with 3 bytes of data give size 5 and compressed size 3.
        const quint32 crc = e.crc.value_or(crcOf(e.content));
        const quint32 size = e.size.value_or(quint32(e.content.size()));
        // Taken before the header is written, since the central record must point at the header's
        // first byte.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, 0x0800);
        put16(out, e.method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, quint32(data.size()));
        put32(out, size);
        put16(out, quint32(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += data;

        put32(directory, 0x02014B50);
        // The high byte 3 says Unix, which tells a reader to take the upper half of the attributes
        // as a mode.
        put16(directory, 0x031E);
        put16(directory, 20);
        put16(directory, 0x0800);
        put16(directory, e.method);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, quint32(data.size()));
        put32(directory, size);
        put16(directory, quint32(e.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, e.attributes);
        put32(directory, offset);
        directory += e.name;
    }
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    return out + endRecord(quint32(entries.size()), quint32(directory.size()), directoryOffset, comment);
}

// What a central record says, as a test reads it back (no checks: well-formed archives only).
struct Record {
    QByteArray name;
    quint16 madeBy = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
    quint32 attributes = 0;
};

inline quint32 get16(const QByteArray& b, qsizetype at)
{
    return quint32(uchar(b[at])) | (quint32(uchar(b[at + 1])) << 8);
}

inline quint32 get32(const QByteArray& b, qsizetype at) { return get16(b, at) | (get16(b, at + 2) << 16); }

inline std::vector<Record> records(const QByteArray& archive)
{
    // The end record sits behind the entries and the directory, with a comment of variable length
    // after it; hence the search from the back.
    const qsizetype end = archive.lastIndexOf(QByteArray("PK\x05\x06"));
    std::vector<Record> out;
    qsizetype p = qsizetype(get32(archive, end + 16));
    for (quint32 i = 0, n = get16(archive, end + 10); i < n; ++i) {
        Record r;
        r.madeBy = quint16(get16(archive, p + 4));
        r.flags = quint16(get16(archive, p + 8));
        r.method = quint16(get16(archive, p + 10));
        r.crc = get32(archive, p + 16);
        r.compressedSize = get32(archive, p + 20);
        r.size = get32(archive, p + 24);
        r.attributes = get32(archive, p + 38);
        const quint32 nameLength = get16(archive, p + 28);
        r.name = archive.mid(p + 46, nameLength);
        out.push_back(r);
        // 46 fixed bytes, then name, extra field and comment. The right side still reads at the
        // old p.
        p += 46 + nameLength + get16(archive, p + 30) + get16(archive, p + 32);
    }
    return out;
}

} // namespace ZipFixture
