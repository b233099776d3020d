#include "ftp/ftp_directory.h"

FTPDirectoryClass::FTPDirectoryClass(const QString& name, const QString& parentName)
    : Name(name), ParentDirectory(parentName)
{}

void FTPDirectoryClass::DeleteFile(const QString& fileName)
{
    const int index = static_cast<int>(Files.indexOf(fileName));
    if (index >= 0)
        Files.removeAt(index);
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
