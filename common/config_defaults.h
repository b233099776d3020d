#pragma once
// Defaults of configuration keys that both programs read from the preferences file.
#include <QString>

inline const QString kDefaultEmailSubject = QStringLiteral("Calendars have been modified");
inline const QString kDefaultEmailMessage =
    QStringLiteral("The calendars %configname% have been modified. You can check the update at the URL:%return%"
                   "%configURL%%return%____________________%return%This is an automatically generated email from "
                   "Orrimo.");
