// The start of a print run, shared by both entry points.
#pragma once

void start_report();
