// Friend list refresh and coupon listing: the handlers of the friend list and its scanners.
#include "app/TForm1.h"

void TForm1::N2Click(QObject* /*Sender*/) {}

void TForm1::ListView1SelectItem(QObject* /*Sender*/, kelvaro::ui::ListItem /*Item*/, bool /*Selected*/) {}

void TForm1::AnalysisFriends() {}

void TForm1::AnalysisInventory() {}
