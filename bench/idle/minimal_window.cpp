// The baseline of the idle and start-up measurements: the least a Qt
// Widgets program does to put a main window of Kavrel's size on the screen
// and wait. It prints the same line Kavrel prints once its main window is
// shown, so a script can time both start-ups the same way. Two arguments
// place it at that x and y on the screen; "--maximized" shows it maximised,
// as Kavrel starts.

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(941, 688);
    if (argc == 3)
        window.move(std::atoi(argv[1]), std::atoi(argv[2]));
    if (argc == 2 && std::string(argv[1]) == "--maximized")
        window.setWindowState(Qt::WindowMaximized);
    window.show();
    std::printf("@INFO: The main window is open\n");
    std::fflush(stdout);
    return application.exec();
}
