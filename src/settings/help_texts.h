#pragma once

#include "sources/source_kind.h"

#include <QString>

// The editor's help under the connection fields of a kind, with example addresses.
QString helpText(SourceKind kind);
// The address field's placeholder for a kind.
QString addressPlaceholder(SourceKind kind);
