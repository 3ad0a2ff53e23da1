// The program's entry point: builds the application, runs the start-up, the main
// loop and the shut-down.
#include "app/Ifc_view_3d.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Tfrm_ifc_view window;
    window.show();
    return application.exec();
}
