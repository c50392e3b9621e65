if x is None:
    y = 1
