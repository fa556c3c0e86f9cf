/*
 * Marks symbols as exported while building the library, imported otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(TARVELKIT_LIBRARY)
#define TARVELKIT_EXPORT Q_DECL_EXPORT
#else
#define TARVELKIT_EXPORT Q_DECL_IMPORT
#endif
