/*
 * Keeps one file identity per folder and file name pair, the latest recorded, for later
 * comparison.
 */
#include "common/copied_sources.h"

void CopiedSources::Record(const QString& folder, const QString& file, const platform::FileIdentity& source)
{
    // A missing source drops the entry, so Replaced answers false again.
    if (source.exists)
        m_sources.insert({folder, file}, source);
    else
        m_sources.remove({folder, file});
}

bool CopiedSources::Replaced(const QString& folder, const QString& file, const platform::FileIdentity& now) const
{
    const auto it = m_sources.constFind({folder, file});
    return it != m_sources.constEnd() && *it != now;
}
