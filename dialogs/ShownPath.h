#pragma once

#include <QDir>
#include <QString>

namespace dialogs {

// A path as people read it on this desktop: with backslashes on Windows, as it is elsewhere. Whatever a
// window shows of a path (fields, tooltips, messages, the name "Save As…" suggests) goes through here.
inline QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A path as a person typed it, or as it was shown, in the form Qt works with: on Windows either
// separator is taken.
inline QString typedPath(const QString& text) {
    return QDir::fromNativeSeparators(text);
}

} // namespace dialogs
