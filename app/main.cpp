// Start-up and end of the program, in their documented order.
#include "app/TForm1.h"
#include "app/Unit1.h"
#include "app/toolkit/Application.h"

#include <QApplication>

using kelvaro::ui::Application;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Application::SetMainFormOnTaskBar(true);
  Application::SetTitle(u"Kelvaro");
  new TForm1;  // sets Form1 as its creation begins
  Application::Run();
  delete Form1;
  ProfileUrl.clear();
  ProfileUrl.shrink_to_fit();
  return 0;
}
