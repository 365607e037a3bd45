#include "tool/axis_alignment.h"

#include "tool/operation_flow.h"

// The animation composition is not part of this build yet: the operation ends with an
// error once its arguments have been checked.
int RunAutoGs(const AutoGsArgs&) {
    PostNotAvailable("autogs");
    EndRunOnError();
    return 1;
}
