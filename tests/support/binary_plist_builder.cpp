/*
 * Collects objects in a list and turns them into the bytes of a binary property list. An object's
 * number is its place in that list, and arrays and dicts refer to others by number, so links may
 * point forwards, backwards or in a circle; nothing checks them. Build writes the objects in
 * order, then the table of their offsets and the trailer. The generators at the end use this to
 * make small files with extreme structure.
 */
#include "support/binary_plist_builder.h"

namespace testsupport {

namespace {

// Highest byte first: 258 in two bytes is 01 02. Bits above the width are dropped.
void appendBigEndian(QByteArray& out, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void appendMarker(QByteArray& out, uint8_t kind, uint64_t count)
{
    // The low nibble holds counts up to 14, and 15 announces a separate integer: three elements of
    // kind 0xA give A3, twenty give AF, 13 and the count in eight bytes.
    if (count < 15) {
        out.append(char((kind << 4) | count));
        return;
    }
    out.append(char((kind << 4) | 0x0F));
    out.append(char(0x13)); // an 8-byte integer follows
    appendBigEndian(out, count, 8);
}

} // namespace

int BinaryPlistBuilder::add(Object object)
{
    m_objects.append(std::move(object));
    return int(m_objects.size() - 1);
}

int BinaryPlistBuilder::AddString(const QByteArray& ascii)
{
    Object o;
    o.kind = 0x5;
    o.ascii = ascii;
    o.count = uint64_t(ascii.size());
    return add(o);
}

int BinaryPlistBuilder::AddArray(const QList<int>& elements)
{
    return AddArrayClaiming(uint64_t(elements.size()), elements);
}

int BinaryPlistBuilder::AddArrayClaiming(uint64_t claimed, const QList<int>& elements)
{
    Object o;
    o.kind = 0xA;
    o.references = elements;
    o.count = claimed;
    return add(o);
}

void BinaryPlistBuilder::SetElements(int object, const QList<int>& elements)
{
    // Replaces the count too, so a claimed one is lost.
    m_objects[object].references = elements;
    m_objects[object].count = uint64_t(elements.size());
}

int BinaryPlistBuilder::AddDict(const QList<QPair<int, int>>& keysAndValues)
{
    Object o;
    o.kind = 0xD;
    for (const auto& pair : keysAndValues)
        o.references.append(pair.first);
    for (const auto& pair : keysAndValues)
        o.references.append(pair.second);
    // Counts pairs, half the number of references.
    o.count = uint64_t(keysAndValues.size());
    return add(o);
}

QByteArray BinaryPlistBuilder::Build(int top) const
{
    // Wide enough for the highest object number: 300 objects need two bytes.
    const int refSize = m_objects.size() < 256 ? 1 : m_objects.size() < 65536 ? 2 : 4;
    QByteArray out("bplist00");
    QList<uint64_t> offsets;
    for (const Object& o : m_objects) {
        offsets.append(uint64_t(out.size()));
        appendMarker(out, o.kind, o.count);
        out.append(o.ascii);
        for (int reference : o.references)
            appendBigEndian(out, uint64_t(reference), refSize);
    }
    const uint64_t tableOffset = uint64_t(out.size());
    // Every object starts before the table, so the table's own offset bounds the entries.
    const int offsetSize = tableOffset < 256 ? 1 : tableOffset < 65536 ? 2 : 4;
    for (uint64_t offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    // The trailer is always 32 bytes: 6 unused, 2 sizes and three 8-byte numbers.
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize));
    out.append(char(refSize));
    appendBigEndian(out, uint64_t(m_objects.size()), 8);
    appendBigEndian(out, uint64_t(top), 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

namespace {

// The root {"a": <first>} of the generators below; returns the root's number.
int rootHolding(BinaryPlistBuilder& b, int first)
{
    return b.AddDict({{b.AddString("a"), first}});
}

} // namespace

QByteArray DeeplyNestedBinaryPlist(int levels)
{
    BinaryPlistBuilder b;
    QList<int> arrays;
    // All arrays are made first and linked afterwards, as each refers to a later one. At least one
    // level is needed, because first() requires a list that is not empty.
    for (int i = 0; i < levels; ++i)
        arrays.append(b.AddArray({}));
    for (int i = 0; i + 1 < levels; ++i)
        b.SetElements(arrays[i], {arrays[i + 1]});
    return b.Build(rootHolding(b, arrays.first()));
}

QByteArray DoublyReferringBinaryPlist(int levels)
{
    BinaryPlistBuilder b;
    int next = b.AddString("x");
    // Each round doubles the paths to "x": three levels reach it eight times with three arrays.
    for (int i = 0; i < levels; ++i)
        next = b.AddArray({next, next});
    return b.Build(rootHolding(b, next));
}

QByteArray SharedArrayBinaryPlist(int references, int width)
{
    BinaryPlistBuilder b;
    const int text = b.AddString("x");
    // Round brackets give `width` copies of the number; braces would give a list of two.
    const int shared = b.AddArray(QList<int>(width, text));
    const int outer = b.AddArray(QList<int>(references, shared));
    return b.Build(rootHolding(b, outer));
}

} // namespace testsupport
