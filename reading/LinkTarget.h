#pragma once
// What a click on a link of a received message may open. The target comes
// from a stranger, so only web and FTP addresses reach the desktop's opener:
// "http://", "https://", "ftp://" and "www." (opened as "http://"), compared
// without regard to case, after one pair of single quotes around the target is
// removed. An address with "@" in it, a local file, a program or any other
// scheme opens nothing.

#include <QString>
#include <QUrl>

// The address to open, or an empty QUrl when the link opens nothing.
QUrl LinkToOpen(const QString& target);
