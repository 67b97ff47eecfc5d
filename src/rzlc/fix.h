// rzlc --fix: the certain fixes of a compilation applied to its source file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compile/compile.h"

namespace rzl {

// The edits of every fix of the outcome's diagnostics in source order, an
// edit that two diagnostics both carry once.
std::vector<FixEdit> fix_edits(const Outcome& outcome);

// Applies `edits` (in source order) to `text`, the source file's bytes
// (lines end in LF or CR LF; columns count the bytes of a line without its
// end). False, with `why` set and `fixed` unspecified, when an edit lies
// outside the text or two edits overlap: then none may be applied.
bool apply_edits(std::string_view text, const std::vector<FixEdit>& edits, std::string& fixed,
                 std::string& why);

// One line telling what an edit of `text` does, with its line end:
// "m.RZL:4:9: raduis replaced by radius", "m.RZL:4:15: ; inserted",
// "m.RZL:9:25:  : TSIZE = 2.0 deleted".
std::string edit_text(const std::string& path, std::string_view text, const FixEdit& edit);

// Applies the outcome's fixes to the file `path`: reads it, applies every
// edit or none, and puts the new text in the file's place in one step.
// `report` receives one line per edit applied, or the one line saying why
// the file was left as it was. False when the file was left as it was
// although it had fixes.
bool fix_file(const std::string& path, const Outcome& outcome, std::string& report);

}  // namespace rzl
