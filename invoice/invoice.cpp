#include "invoice/invoice.h"
