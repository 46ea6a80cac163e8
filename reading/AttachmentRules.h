#pragma once
// What may be done with an attached file, decided from its name alone: which
// names are never handed to the desktop to open, under which name a file is
// written to disk, and how the save dialog is offered. Plain functions, any
// thread.

#include <string>

// Kinds the desktop would run rather than show: the Windows programs and
// scripts a message may carry, and this desktop's own runnable kinds
// (scripts, launchers, packages). `ext` is the extension with its dot, in any
// case.
bool IsDangerousExtension(const std::u16string& ext);

// True when the attachment's name, or the name it would be written under,
// ends in a dangerous extension. Such files can be saved but never opened.
bool IsDangerousAttachment(const std::u16string& fileName);

// The name an attachment is written under inside a folder of ours: the last
// component after any "/" or "\", with control characters and the characters
// file systems or shells treat specially replaced (SafeFileName), so that
// "../../x" or "/etc/x" always names an entry inside that folder. A name that
// reduces to nothing becomes "attachment".
std::u16string AttachmentDiskName(const std::u16string& fileName);

// The save dialog's filter for an attachment, in the language file's
// "description|pattern" form: "(*.ext)|*.ext" with ext the extension of the
// name without its dot; a name without extension gives "(*.)|*.".
struct TAttachmentSaveFilter {
    std::u16string Filter;
    std::u16string DefaultExt;
};
TAttachmentSaveFilter AttachmentSaveFilter(const std::u16string& fileName);
