// The machine's IPv4 address for the SMTP rule choice: a dotted non-loopback address or nothing, and
// replaceable by tests.
#include "platform/mail/machine_address.h"

#include <QHostAddress>
#include <gtest/gtest.h>

TEST(MailMachineAddress, IsAnOutsideIPv4AddressOrEmptyAndCanBeReplaced)
{
    const QString real = platform::MachineIPv4Address();
    if (!real.isEmpty()) {
        QHostAddress address;
        ASSERT_TRUE(address.setAddress(real)) << real.toStdString();
        EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
        EXPECT_FALSE(address.isLoopback());
        EXPECT_EQ(real.count(QLatin1Char('.')), 3);
    }
    int calls = 0;
    platform::SetMachineAddressProvider([&] {
        ++calls;
        return QStringLiteral("192.168.1.20");
    });
    EXPECT_EQ(platform::MachineIPv4Address(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(calls, 1);
    platform::SetMachineAddressProvider({});
    EXPECT_EQ(platform::MachineIPv4Address(), real);
}
