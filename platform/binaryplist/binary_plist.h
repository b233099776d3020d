#pragma once
// Binary property lists converted to and from the XML form in-process (libplist). A failed conversion is an
// error with a message, never a silent copy of the input.
#include "platform/files/atomic_save.h"

#include <QByteArray>
#include <QString>

namespace platform::binaryplist {

// True when the bytes begin with the binary property-list signature "bplist" (any letter case).
bool IsBinary(const QByteArray& head);

// Refuses, before libplist builds anything, a file whose tree would pass the bounds of tree_limits.h
// (binary_plist_scan.h).
bool BinaryToXml(const QByteArray& binary, QByteArray* xml, QString* error);
bool XmlToBinary(const QByteArray& xml, QByteArray* binary, QString* error);

// File forms; the target is written atomically (mode 0600) and only when the conversion succeeded. `committed`, when
// given, receives the file put in place (AtomicSave::committed).
bool ConvertFileToXml(const QString& source, const QString& target, QString* error);
bool ConvertFileToBinary(const QString& source, const QString& target, QString* error,
                         AtomicSave::Kind kind = AtomicSave::Kind::ReplaceName, FileIdentity* committed = nullptr);

} // namespace platform::binaryplist
