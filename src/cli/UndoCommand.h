#pragma once
// "sitequill-cli undo RUNID --dir D [--dry-run] [--yes]": takes a run back. Lists what the run posted
// per site, asks for confirmation (--yes, or y typed on a terminal), deletes the articles on their
// sites, marks them withdrawn in the ledger and puts deleted article files back from their copies.
// RUNID "last" names the newest run; `history --runs` lists the run ids. Exit code 0 when every
// article is withdrawn, 2 when some could not be deleted, 1 for a usage error or a refused prompt.

#include <ostream>
#include <string>
#include <vector>

namespace sq {

// args: the arguments after "undo".
int runUndoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sq
