/*
 * Gives the rule arrays one common size of count + 1, because rules count from 1.
 */
#include "app/startup/globals.h"

#include <algorithm>

namespace orrimo::Globals {

void ResizeSmtpRules(int count)
{
    const qsizetype size = std::max(count, 0) + 1;
    for (QList<QString>* list : {&IP1, &IP2, &IP3, &IP4, &serverSMTP, &loginSMTP, &PasswordSMTP})
        list->resize(size);
    portSMTP.resize(size);
}

} // namespace orrimo::Globals
