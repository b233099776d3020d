/*
 * Measures the tree a binary property list would expand to, without building it. The trailer is
 * read first, since it gives the field sizes and the limits that all later reads are checked
 * against. From the top object the walk then goes down through the references, keeping one memo
 * per object, so that a shared object is measured once but counted at each reference. Any refusal
 * is thrown as a Failure from whatever depth it occurs at, and ScanBinaryTree turns it into false
 * and a message.
 */
#include "platform/binaryplist/binary_plist_scan.h"

#include "platform/binaryplist/tree_limits.h"

#include <algorithm>
#include <unordered_map>

namespace platform::binaryplist {

namespace {

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

// The high four bits of an object's first byte; the low four carry its size. 0xD3, for example, is
// a dictionary of three pairs.
enum : uint8_t {
    kInteger = 0x1,
    kReal = 0x2,
    kDate = 0x3,
    kUid = 0x8,
    kData = 0x4,
    kAscii = 0x5,
    kUtf16 = 0x6,
    kArray = 0xA,
    kSet = 0xC,
    kDict = 0xD,
};

struct Failure
{
    QString reason;
};

// Keeps a bare pointer into the caller's bytes, which must outlive the scanner.
class Scanner
{
public:
    explicit Scanner(const QByteArray& bytes) : m_data(reinterpret_cast<const uint8_t*>(bytes.constData())),
                                                m_size(uint64_t(bytes.size()))
    {
    }

    TreeSize run()
    {
        readTrailer();
        if (kindAt(m_topObject) != kDict)
            throw Failure{QStringLiteral("the binary property list holds no dictionary")};
        const Memo& top = visit(m_topObject, 1);
        return TreeSize{int(top.height), top.entries, top.containers};
    }

private:
    // Height 0 means not yet visited, a height without done means the visit is still running, and
    // done means the numbers are final.
    struct Memo
    {
        uint32_t height = 0;
        int64_t entries = 0;
        int64_t containers = 0;
        bool done = false;
    };

    [[noreturn]] static void damaged(const char* what)
    {
        throw Failure{QStringLiteral("the binary property list is damaged (%1)").arg(QLatin1String(what))};
    }

    uint64_t readUnsigned(uint64_t at, unsigned width) const
    {
        // Testing the start first keeps the subtraction from wrapping. The bytes are big-endian:
        // 01 2C reads as 300.
        if (width == 0 || width > 8 || at > m_objectsEnd || width > m_objectsEnd - at)
            damaged("a number lies outside the objects");
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value = (value << 8) | m_data[at + i];
        return value;
    }

    // Separate from readUnsigned because the trailer lies beyond the objects, and m_objectsEnd is
    // not set yet when it is read. The caller has checked the file's length.
    uint64_t readTrailerField(uint64_t at) const
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < 8; ++i)
            value = (value << 8) | m_data[at + i];
        return value;
    }

    void readTrailer()
    {
        if (m_size < uint64_t(kHeaderSize + kTrailerSize))
            damaged("too short");
        const uint64_t trailer = m_size - kTrailerSize;
        m_offsetSize = m_data[trailer + 6];
        m_refSize = m_data[trailer + 7];
        m_objectCount = readTrailerField(trailer + 8);
        m_topObject = readTrailerField(trailer + 16);
        const uint64_t tableOffset = readTrailerField(trailer + 24);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            damaged("field sizes");
        // The order matters: the table must start at or before the trailer for the subtraction,
        // and the offset size is known to be nonzero for the division. With the trailer at 68, the
        // table at 60 and two-byte offsets, at most 4 objects fit.
        if (tableOffset < uint64_t(kHeaderSize) || tableOffset > trailer || m_objectCount == 0 ||
            m_objectCount > (trailer - tableOffset) / m_offsetSize || m_topObject >= m_objectCount)
            damaged("offset table");
        m_tableOffset = tableOffset;
        m_objectsEnd = tableOffset;
    }

    uint64_t objectOffset(uint64_t object) const
    {
        if (object >= m_objectCount)
            damaged("a reference names no object");
        uint64_t value = 0;
        // Cannot overflow or leave the table, as readTrailer made sure that all m_objectCount
        // entries fit before the trailer.
        const uint64_t at = m_tableOffset + object * m_offsetSize;
        for (unsigned i = 0; i < m_offsetSize; ++i)
            value = (value << 8) | m_data[at + i];
        if (value < uint64_t(kHeaderSize) || value >= m_objectsEnd)
            damaged("an object lies outside the objects");
        return value;
    }

    uint8_t kindAt(uint64_t object) const { return m_data[objectOffset(object)] >> 4; }

    // The element count of the object at `at` and where its contents begin.
    uint64_t lengthAt(uint64_t at, uint64_t* contents) const
    {
        const uint8_t low = m_data[at] & 0x0F;
        // A low half of 15 means that the length follows as an integer object. For 5F 10 14 the
        // width is 1 << 0 = 1, the length 20, and the contents begin three bytes after the start.
        if (low != 0x0F) {
            *contents = at + 1;
            return low;
        }
        if (at + 1 >= m_objectsEnd || (m_data[at + 1] >> 4) != kInteger)
            damaged("a length");
        const unsigned width = 1u << (m_data[at + 1] & 0x0F);
        const uint64_t length = readUnsigned(at + 2, width);
        *contents = at + 2 + width;
        return length;
    }

    void requireWithinObjects(uint64_t from, uint64_t count, uint64_t width) const
    {
        // Divides instead of multiplying, so that a huge count cannot overflow. From 20 to an end
        // of 30 with a width of 2, at most 5 elements pass.
        if (from > m_objectsEnd || (width != 0 && count > (m_objectsEnd - from) / width))
            damaged("a count larger than the file");
    }

    void requireStringKey(uint64_t object) const
    {
        const uint8_t kind = kindAt(object);
        if (kind != kAscii && kind != kUtf16)
            damaged("a key that is no string");
    }

    static int64_t saturatedAdd(int64_t a, int64_t b, int64_t bound)
    {
        return std::min(a + b, bound + 1); // both operands stay at most bound + 1
    }

    // Returns the measures of the object's subtree, itself included. The level is 1 for the top
    // object, and testing it before anything else also bounds this recursion.
    const Memo& visit(uint64_t object, int level)
    {
        if (level > plisttree::kMaxDepth)
            throw Failure{plisttree::TooDeepText()};
        Memo& memo = m_memo[object];
        if (memo.done) {
            // The memo was made at another level, so the depth is tested anew: a subtree of height
            // 3 met at level 5 reaches down to level 7.
            if (level - 1 + int64_t(memo.height) > plisttree::kMaxDepth)
                throw Failure{plisttree::TooDeepText()};
            return memo;
        }
        // Started but not done means that the object was reached again from inside itself.
        if (memo.height != 0)
            damaged("an object contains itself");
        memo.height = 1; // in progress

        const uint64_t at = objectOffset(object);
        const uint8_t kind = m_data[at] >> 4;
        int64_t entries = 1;
        int64_t containers = 0;
        uint32_t height = 1;
        if (kind == kArray || kind == kSet || kind == kDict) {
            containers = 1;
            uint64_t contents = 0;
            const uint64_t count = lengthAt(at, &contents);
            const uint64_t references = kind == kDict ? 2 : 1;
            requireWithinObjects(contents, count, references * m_refSize);
            // A dictionary stores all its key references first, then all its value references:
            // with 3 pairs and one-byte references, the values begin at contents + 3. Keys add
            // nothing to the entries.
            const uint64_t values = kind == kDict ? contents + count * m_refSize : contents;
            for (uint64_t i = 0; i < count; ++i) {
                if (kind == kDict)
                    requireStringKey(readUnsigned(contents + i * m_refSize, m_refSize));
                const Memo& child = visit(readUnsigned(values + i * m_refSize, m_refSize), level + 1);
                // Adding the child's totals at each reference shows how sharing multiplies: an
                // array naming one number twice has 3 entries, an array naming that array twice
                // has 7, the next 15.
                entries = saturatedAdd(entries, child.entries, plisttree::kMaxEntries);
                containers = saturatedAdd(containers, child.containers, plisttree::kMaxContainers);
                height = std::max(height, child.height + 1);
                if (entries > plisttree::kMaxEntries)
                    throw Failure{plisttree::TooManyEntriesText()};
                if (containers > plisttree::kMaxContainers)
                    throw Failure{plisttree::TooManyContainersText()};
            }
        } else if (kind == kData || kind == kAscii || kind == kUtf16) {
            uint64_t contents = 0;
            const uint64_t count = lengthAt(at, &contents);
            // A UTF-16 length counts two-byte units, so 0x63 needs 6 bytes.
            requireWithinObjects(contents, count, kind == kUtf16 ? 2 : 1);
        } else if (kind == kInteger || kind == kReal) {
            // The low half is a power of two: 0x13 is followed by 1 << 3 = 8 bytes.
            requireWithinObjects(at + 1, uint64_t(1) << (m_data[at] & 0x0F), 1);
        } else if (kind == kDate) {
            requireWithinObjects(at + 1, 8, 1);
        } else if (kind == kUid) {
            // Here the low half is the byte count less one, so 0x80 is followed by one byte.
            requireWithinObjects(at + 1, uint64_t(m_data[at] & 0x0F) + 1, 1);
        }
        // The map's elements stay where they are while it grows, so `memo` is still this object's.
        memo.height = height;
        memo.entries = entries;
        memo.containers = containers;
        memo.done = true;
        return memo;
    }

    const uint8_t* m_data;
    uint64_t m_size;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    uint64_t m_objectCount = 0;
    uint64_t m_topObject = 0;
    uint64_t m_tableOffset = 0;
    uint64_t m_objectsEnd = 0;
    std::unordered_map<uint64_t, Memo> m_memo;
};

} // namespace

// The size may be null when only the verdict matters, and it is left alone on a refusal.
bool ScanBinaryTree(const QByteArray& binary, TreeSize* size, QString* error)
{
    try {
        const TreeSize found = Scanner(binary).run();
        if (size)
            *size = found;
        return true;
    } catch (const Failure& failure) {
        if (error)
            *error = failure.reason;
        return false;
    }
}

} // namespace platform::binaryplist
