a = config['views'][-1]
b = config['title'][0]
