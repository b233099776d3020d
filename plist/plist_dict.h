#pragma once
// One node of a property-list tree: a dict or an array of the file. Entries are kept as text (a type name and,
// for a scalar, the value text exactly as the file holds it); typed values exist only at the getters and setters.
// Keys and type names compare without regard to letter case. Failures never throw: they return a neutral value
// and record a flag and message on the owning file object (plist::error, plist::errorMessage).
#include "platform/dates/date.h"
#include "platform/files/text_streams.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class plist;
class plistDict;
using plistDictPtr = std::shared_ptr<plistDict>;

class plistDict
{
public:
    plistDict();
    virtual ~plistDict() = default;
    plistDict(const plistDict&) = delete;
    plistDict& operator=(const plistDict&) = delete;

    // --- reading and writing the XML form ---
    // Fills this fresh node from `stream`, positioned after the node's opening tag; `read` false makes an empty
    // node without reading. Stops after the line holding the node's end tag.
    virtual void Load(platform::TextInputStream* stream, const QString& name, bool isArray, plistDict* parent,
                      plist* rootClass, bool read);
    // Writes the node's entries, each line starting with `level` TABs.
    virtual void Write(platform::TextOutputStream& stream, int level) const;
    static QString StripAll(QString line);
    static QString CodeToBrackets(const QString& text);
    static QString BracketsToCode(const QString& text);

    // --- children ---
    // The child node of that key, created as an empty dict when the key is no entry. A key that holds a scalar
    // gives a detached empty node (never null) and leaves the error "Child exists: ...".
    virtual plistDictPtr child(const QString& key);
    virtual void AddChild(const QString& key);
    // The child whose key is the decimal text of i; null when there is none.
    virtual plistDictPtr index(int i) const;

    // --- entries and types ---
    virtual bool Exists(const QString& key) const;
    virtual int count() const;
    virtual QString GetType(const QString& key) const;
    virtual bool TypeOK(const QString& key);
    virtual int CheckType(const QString& key, const QString& type);
    // The key at position i of the entry order (0 .. count-1); the empty text outside.
    QString KeyAt(int i) const;

    // --- typed getters: a missing key is first stored with the default ---
    virtual QString GetValue(const QString& key, const QString& defaultValue);
    virtual QString GetString(const QString& key, const QString& defaultValue);
    virtual QString GetData(const QString& key, const QString& defaultValue);
    virtual int GetInteger(const QString& key, int defaultValue);
    virtual double GetDouble(const QString& key, double defaultValue);
    virtual double GetReal(const QString& key, double defaultValue);
    virtual bool GetBoolean(const QString& key, bool defaultValue);
    virtual std::optional<platform::Date> GetDate(const QString& key, const platform::Date& defaultValue);
    QString GetValue(const QString& key) { return GetValue(key, QString()); }
    QString GetString(const QString& key) { return GetString(key, QString()); }
    QString GetData(const QString& key) { return GetData(key, QString()); }
    int GetInteger(const QString& key) { return GetInteger(key, 0); }
    double GetDouble(const QString& key) { return GetDouble(key, 0); }
    double GetReal(const QString& key) { return GetReal(key, 0); }
    bool GetBoolean(const QString& key) { return GetBoolean(key, true); }
    std::optional<platform::Date> GetDate(const QString& key) { return GetDate(key, platform::Date()); }

    // --- typed setters ---
    virtual void SetString(const QString& key, const QString& value);
    virtual void SetInteger(const QString& key, double value);
    virtual void SetDouble(const QString& key, double value);
    virtual void SetReal(const QString& key, double value);
    virtual void SetBoolean(const QString& key, bool value);
    virtual void SetDate(const QString& key, const platform::Date& value);
    virtual void SetData(const QString& key, const QString& value);

    // --- arrays and removal ---
    virtual bool AddArray(const QString& name);
    virtual void AppendInteger(int value);
    virtual void AppendDict();
    virtual void AppendArray();
    virtual void AppendBoolean(bool value);
    virtual void AppendDouble(double value);
    virtual void AppendString(const QString& value);
    virtual void AppendData(const QString& value);
    virtual void AppendDate(const platform::Date& value);
    virtual bool CheckArray();
    // By key (any node) or by position (array nodes; later elements move down by one).
    virtual void Remove(const QString& key);
    virtual void Remove(int position);

    // --- entry cursor ---
    virtual void MoveFirst();
    virtual void MoveNext();
    virtual void MoveLast();
    virtual QString CurrentKey();

    virtual QString MakeTwo(int n) const;
    virtual void SetError(bool flag, const QString& message);

    // --- search support ---
    virtual QString AbsolutePath();
    // An entry's search mark: none (read from a file, appended, never searched), false (written by a setter,
    // cleared, or not yet returned by the search) or true (returned by the search).
    bool HasSearchMark(const QString& key) const;
    bool Searched(const QString& key) const; // the mark's value; false without a mark
    void SetSearched(const QString& key, bool mark);

    // Fields; the names are those the rest of the system uses.
    std::vector<plistDictPtr> children; // element 0 is a placeholder
    std::vector<QString> childrenNames; // element 0 is a placeholder
    QString name;
    int indexOf = -1;
    bool isArray = false;
    plistDict* parent = nullptr;
    plist* rootClass = nullptr;
    int currentIndex = 0;
    bool eof = false;
    QString path;

    // Kinds of entries, from their type names.
    enum class Kind { Scalar, Dict, Array, Boolean, Data, Date };

private:
    struct Entry
    {
        QString key;
        QString type;
        QString value;
        Kind kind = Kind::Scalar;
        bool hasValue = false;
        bool marked = false;   // holds a search mark
        bool searched = false; // the mark's value
    };
    struct CiHash
    {
        size_t operator()(const QString& key) const;
    };
    struct CiEqual
    {
        bool operator()(const QString& a, const QString& b) const;
    };
    struct ReadContext;
    friend class plist;

    static Kind kindOf(const QString& type);
    int find(const QString& key) const;
    Entry& entryFor(const QString& key); // finds or inserts (in an array, at its numeric place)
    void store(const QString& key, const QString& type, const QString& value);
    void removeAt(int position);
    void rebuildIndex() const;
    int childPosition(const QString& key, bool last) const;
    plistDictPtr makeChild(const QString& key, const QString& childName, bool array);
    void append(const QString& type, const QString& value);
    bool loadNode(ReadContext& context);
    void BuildPath(plistDict* ancestor, QString& text);

    std::vector<Entry> m_entries;
    // Used once a node grows large: an open-addressing table of entry positions (-1 for a free slot), its size a
    // power of two at least twice the entry count; a few bytes per entry, the keys staying in the entries.
    mutable std::vector<int> m_slots;
    mutable bool m_indexed = false;
    void indexEntry(int position) const;
};
