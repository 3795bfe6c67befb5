// The clock reading and the period being gathered.
#include "app/Unit1.h"

TDateTime TForm1::GetUTCTime() const
{
    return clock().now();
}

void TForm1::SetUTCStartDateandTimeVars()
{
    period.Start(GetUTCTime());
}
