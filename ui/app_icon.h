/* Resource id of the application icon, in the receiver and in the Windows tests. A plain
   define: the resource compiler reads this file too. */
#pragma once
#define APP_ICON_RESOURCE 1
