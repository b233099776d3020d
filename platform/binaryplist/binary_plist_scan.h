#pragma once
// A check of a binary property list's object graph before any tree is built from it: the offset table and every
// object reached from the top object are read in place, and the size of the tree they would expand to (every
// reference counted each time it is reached) is computed once per object. Refused: objects or counts outside
// the file, a reference cycle, a top object that is no dictionary, a key that is no string, and a tree beyond
// the bounds of tree_limits.h.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace platform::binaryplist {

struct TreeSize
{
    int depth = 0;
    int64_t entries = 0;    // saturates just above the bound
    int64_t containers = 0; // saturates just above the bound
};

// True when the tree may be built; otherwise `error` says why.
bool ScanBinaryTree(const QByteArray& binary, TreeSize* size, QString* error);

} // namespace platform::binaryplist
