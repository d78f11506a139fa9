#include "sources/source_kind.h"

QString rawValue(SourceKind kind)
{
    const std::u16string_view raw = traits(kind).rawValue;
    return QString::fromRawData(reinterpret_cast<const QChar*>(raw.data()), qsizetype(raw.size()));
}

std::optional<SourceKind> sourceKindFromRawValue(QStringView text)
{
    for (const SourceKindTraits& row : sourceKindTable) {
        if (text == QStringView(row.rawValue.data(), qsizetype(row.rawValue.size())))
            return row.kind;
    }
    return std::nullopt;
}
