/*
 * Converts property lists between the binary and the XML form by way of libplist's tree, in memory
 * or from file to file. Each conversion checks the size, builds the tree, has libplist write it to
 * a buffer and copies that buffer out. Binary input is measured by ScanBinaryTree before libplist
 * sees it. The output is assigned last, so refused input leaves the caller's bytes as they were.
 */
#include "platform/binaryplist/binary_plist.h"

#include "platform/binaryplist/binary_plist_scan.h"
#include "platform/files/atomic_save.h"

#include <QFile>
#include <limits>
#include <plist/plist.h>

namespace platform::binaryplist {

namespace {

// Owns the root of a libplist tree, so that each early return frees it with its children. A copy
// would free the same tree twice.
struct PlistNode
{
    plist_t node = nullptr;
    ~PlistNode()
    {
        if (node)
            plist_free(node);
    }
};

bool readFile(const QString& path, QByteArray* bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// libplist takes lengths as uint32_t, so the casts in both conversions hold only after this test.
// A size of exactly 4294967295 bytes is refused too.
bool tooLarge(const QByteArray& bytes, QString* error)
{
    if (bytes.size() < std::numeric_limits<uint32_t>::max())
        return false;
    if (error)
        *error = QStringLiteral("The property list is too large");
    return true;
}

} // namespace

bool IsBinary(const QByteArray& head)
{
    // Six bytes are enough, so a caller may pass just the start of a file; fewer give false.
    return head.size() >= 6 && head.left(6).toLower() == "bplist";
}

bool BinaryToXml(const QByteArray& binary, QByteArray* xml, QString* error)
{
    if (tooLarge(binary, error))
        return false;
    if (!IsBinary(binary)) {
        if (error)
            *error = QStringLiteral("not a binary property list");
        return false;
    }
    // libplist builds the tree recursively and copies every shared object each time it is referred to: the tree
    // it would build is measured first.
    if (!ScanBinaryTree(binary, nullptr, error))
        return false;
    PlistNode root;
    plist_from_bin(binary.constData(), static_cast<uint32_t>(binary.size()), &root.node);
    // A null root means that libplist refused bytes the scan had passed; the message tells this
    // from a root of another type.
    if (!root.node || plist_get_node_type(root.node) != PLIST_DICT) {
        if (error)
            *error = root.node ? QStringLiteral("the binary property list holds no dictionary")
                               : QStringLiteral("the binary property list is damaged");
        return false;
    }
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.node, &out, &length);
    if (!out || length == 0) {
        if (error)
            *error = QStringLiteral("the property list could not be written as XML");
        if (out)
            plist_to_xml_free(out);
        return false;
    }
    *xml = QByteArray(out, static_cast<qsizetype>(length));
    // The buffer is libplist's and goes back through its own free function; the QByteArray already
    // holds a copy.
    plist_to_xml_free(out);
    return true;
}

bool XmlToBinary(const QByteArray& xml, QByteArray* binary, QString* error)
{
    if (tooLarge(xml, error))
        return false;
    PlistNode root;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root.node);
    if (!root.node) {
        if (error)
            *error = QStringLiteral("the XML property list could not be parsed");
        return false;
    }
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.node, &out, &length);
    if (!out || length == 0) {
        if (error)
            *error = QStringLiteral("the property list could not be written in binary form");
        if (out)
            plist_to_bin_free(out);
        return false;
    }
    *binary = QByteArray(out, static_cast<qsizetype>(length));
    plist_to_bin_free(out);
    return true;
}

bool ConvertFileToXml(const QString& source, const QString& target, QString* error)
{
    QByteArray in, out;
    // The source is read whole and closed before the target is written, and a failure in either
    // step leaves the target untouched.
    if (!readFile(source, &in, error) || !BinaryToXml(in, &out, error))
        return false;
    return AtomicSave::writeFile(target, out, error);
}

bool ConvertFileToBinary(const QString& source, const QString& target, QString* error, AtomicSave::Kind kind,
                         FileIdentity* committed)
{
    QByteArray in, out;
    if (!readFile(source, &in, error) || !XmlToBinary(in, &out, error))
        return false;
    // The mode is spelled out because kind and committed come after it in the argument list.
    return AtomicSave::writeFile(target, out, error, 0600, kind, committed);
}

} // namespace platform::binaryplist
