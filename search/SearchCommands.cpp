// Keyword list commands and the search run.
#include "app/TForm1.h"

void TForm1::N3Click(QObject* /*Sender*/) {}

void TForm1::N4Click(QObject* /*Sender*/) {}

void TForm1::N5Click(QObject* /*Sender*/) {}

void TForm1::N6Click(QObject* /*Sender*/) {}
