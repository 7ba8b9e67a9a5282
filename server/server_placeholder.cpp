namespace tarvolo::server { int serverPlaceholder = 0; }
