/*
 * Keeps the program's single receiver factory in a function-local static, which is constructed on
 * first use.
 */
#include "ftp/ftp_status.h"

namespace {
FTPStatusFactory& factoryStore()
{
    static FTPStatusFactory factory;
    return factory;
}
} // namespace

void SetFTPStatusFactory(FTPStatusFactory factory)
{
    factoryStore() = std::move(factory);
}

const FTPStatusFactory& GetFTPStatusFactory()
{
    return factoryStore();
}
