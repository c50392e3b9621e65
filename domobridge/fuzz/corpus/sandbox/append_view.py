config['views'].append({'title': 'New'})
