#pragma once
// SMTP server rules: which mail server to use depends on the network the machine is on, told by its
// IPv4 address. Each rule has four patterns, one per address component.
#include <QList>
#include <QString>

struct SMTPRule
{
    QString IP1, IP2, IP3, IP4; // an empty or blank pattern fits any value
    QString serverSMTP;
    QString loginSMTP;
    QString PasswordSMTP;
    int portSMTP = 25;
};

// The number (1..n) of the first rule of `rules` whose four patterns fit `localAddress` (dotted text), or 0.
// A pattern fits when it is blank, or when its leading number equals that of the address component
// (so "010" fits 10, "1.0" fits 1, "x" fits only a component that reads as 0); a missing component reads
// as 0. Table order alone decides.
int chooseSMTPRule(const QList<SMTPRule>& rules, const QString& localAddress);

// The choice for this machine: 0 at once when there are no rules (the address is not even read), otherwise
// chooseSMTPRule with platform::MachineIPv4Address().
int chooseSMTPRuleForThisMachine(const QList<SMTPRule>& rules);
