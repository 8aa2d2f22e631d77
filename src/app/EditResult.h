#pragma once
// The outcome of a modification of the settings text. IniText::remove gives Done, SectionMissing
// or KeyMissing; SettingsStore's writeValue, deleteEntry and processQueue give the others too.

namespace sq {

enum class EditResult : int {
    Done,           // the text changed (kept open: and the file with it, or the batch will write it)
    Failed,         // refused (a section or key with a line break), or the write-through to the file
                    // failed; the text keeps the change then
    SectionMissing, // a removal found no such section
    KeyMissing,     // a removal found no such key in the section
    Queued,         // asked for while another modification runs: left in the queue, runs after it
    QueueEmpty,     // processQueue: nothing was queued
};

} // namespace sq
