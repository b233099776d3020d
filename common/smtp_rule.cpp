/*
 * Picks the first mail server rule whose four patterns fit the machine's address, comparing
 * components as numbers rather than text.
 */
#include "common/smtp_rule.h"

#include "common/leading_number.h"
#include "platform/mail/machine_address.h"

#include <QStringList>

namespace {

bool componentFits(const QString& pattern, const QStringList& components, int k)
{
    if (pattern.trimmed().isEmpty())
        return true;
    const QString component = k < components.size() ? components[k] : QString();
    return LeadingNumber(pattern) == LeadingNumber(component);
}

} // namespace

int chooseSMTPRule(const QList<SMTPRule>& rules, const QString& localAddress)
{
    // An empty address splits into one empty component, so all four read as 0 and only blank
    // patterns or ones that read as 0 fit.
    const QStringList components = localAddress.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const SMTPRule& rule = rules[i];
        // Results count from 1, which leaves 0 free for "no rule".
        if (componentFits(rule.IP1, components, 0) && componentFits(rule.IP2, components, 1) &&
            componentFits(rule.IP3, components, 2) && componentFits(rule.IP4, components, 3))
            return static_cast<int>(i + 1);
    }
    return 0;
}

int chooseSMTPRuleForThisMachine(const QList<SMTPRule>& rules)
{
    if (rules.isEmpty())
        return 0;
    return chooseSMTPRule(rules, platform::MachineIPv4Address());
}
