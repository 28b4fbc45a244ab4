// The program's entry: the one application object.
#include "main_app.h"

wxIMPLEMENT_APP(picarta::app::CMainApp);
