#include "ftp/ftp_directory.h"

FTPDirectoryClass::FTPDirectoryClass(const QString& name, const QString& parentName)
    : Name(name), ParentDirectory(parentName)
{}

void FTPDirectoryClass::AddFile(const QString& fileName)
{
    Files.append(fileName);
    ++m_listed[fileName];
}

// The walk always deletes the last name, and removing the first copy of it must keep the order the list gives.
// While the last name has other copies, the first of them is only counted as taken (the last entry stays that
// name, so nothing else is handed out before all its copies are gone); the taken copies are dropped when they
// reach the end. Any other name goes through a compacted list.
void FTPDirectoryClass::DeleteFile(const QString& fileName)
{
    if (!Files.isEmpty() && Files.last() == fileName) {
        auto live = m_listed.find(fileName);
        if (live != m_listed.end() && live.value() > 1) {
            --live.value();
            ++m_taken[fileName];
            ++m_takenBelow;
            return;
        }
        if (live != m_listed.end())
            m_listed.erase(live);
        Files.removeLast();
        dropTakenAtEnd();
        return;
    }
    compactFiles();
    const int index = static_cast<int>(Files.indexOf(fileName));
    if (index < 0)
        return;
    Files.removeAt(index);
    auto live = m_listed.find(fileName);
    if (live != m_listed.end() && --live.value() <= 0)
        m_listed.erase(live);
}

void FTPDirectoryClass::dropTakenAtEnd()
{
    while (!Files.isEmpty()) {
        auto taken = m_taken.find(Files.last());
        if (taken == m_taken.end())
            return;
        if (--taken.value() == 0)
            m_taken.erase(taken);
        --m_takenBelow;
        Files.removeLast();
    }
}

void FTPDirectoryClass::compactFiles()
{
    if (m_takenBelow == 0)
        return;
    QStringList kept;
    kept.reserve(Files.size() - m_takenBelow);
    for (const QString& name : std::as_const(Files)) {
        auto taken = m_taken.find(name);
        if (taken != m_taken.end() && taken.value() > 0)
            --taken.value(); // the first copies are the ones taken
        else
            kept.append(name);
    }
    Files = std::move(kept);
    m_taken.clear();
    m_takenBelow = 0;
}

void FTPDirectoryClass::AddSubDirectory(const QString& fullPath)
{
    SubDirectories.append(fullPath);
    CurrentSubDirectory = static_cast<int>(SubDirectories.size()) - 1;
}

QString FTPDirectoryClass::GetNextSubDirectoryName()
{
    if (CurrentSubDirectory < 0 || CurrentSubDirectory >= SubDirectories.size())
        return {};
    return SubDirectories.at(CurrentSubDirectory--);
}

void FTPDirectoryClass::DeleteSubDirectory(const QString& fullPath)
{
    const int index = static_cast<int>(SubDirectories.indexOf(fullPath));
    if (index >= 0)
        SubDirectories.removeAt(index);
}

QString FTPDirectoryClass::GetCurrentSubDirectoryName() const
{
    if (CurrentSubDirectory < 0 || CurrentSubDirectory >= SubDirectories.size())
        return {};
    return SubDirectories.at(CurrentSubDirectory);
}
