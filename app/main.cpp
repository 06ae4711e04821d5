/*
 * Runs the application, destroys it, then turns AppReturnValue into the exit status.
 */
#include "app/KwitoApp.h"

int main() {
    AppReturnValue = -1;
    {
        KwitoApp app;
        app.Run();
    }
    return exitStatus(AppReturnValue);
}
