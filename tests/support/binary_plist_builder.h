#pragma once
// Writes binary property lists object by object, for tests that need files no converter would write: deep
// nesting, objects referred to many times, counts larger than the file, cycles.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <cstdint>

namespace testsupport {

class BinaryPlistBuilder
{
public:
    // Each returns the new object's number; references may name objects added later.
    int AddString(const QByteArray& ascii);
    int AddArray(const QList<int>& elements);
    int AddDict(const QList<QPair<int, int>>& keysAndValues);
    // An array whose stored element count is `claimed`, whatever follows it.
    int AddArrayClaiming(uint64_t claimed, const QList<int>& elements);
    void SetElements(int object, const QList<int>& elements); // an array's elements, once known

    // The whole file, the top object being `top`.
    QByteArray Build(int top) const;

private:
    struct Object
    {
        uint8_t kind = 0; // high nibble of the marker
        QByteArray ascii;
        QList<int> references; // a dict: its keys, then its values
        uint64_t count = 0;
    };
    int add(Object object);
    QList<Object> m_objects;
};

// A root dictionary {"a": array} whose arrays hold one array each, `levels` arrays deep.
QByteArray DeeplyNestedBinaryPlist(int levels);
// A root dictionary {"a": array} whose arrays refer twice to the next one, `levels` arrays deep: a few hundred
// bytes that expand to 2^levels values.
QByteArray DoublyReferringBinaryPlist(int levels);
// A root dictionary {"a": array} whose array refers `references` times to one array of `width` strings.
QByteArray SharedArrayBinaryPlist(int references, int width);

} // namespace testsupport
