x = config['views'].append(1)
if config['views'].pop():
    y = 1
